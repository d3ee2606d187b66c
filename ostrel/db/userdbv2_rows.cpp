// The row operations of the per-user database: one-row tables, devices and
// groups.

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <iterator>

#include "configcodec.h"
#include "db/dbhelper.h"
#include "sqlvalues.h"
#include "storedsecret.h"
#include "userdbv2.h"
#include "userdbv2_log.h"

namespace {

using usrdb2::logError;
using usrdb2::logSqlFailure;
using sqlvalues::columnText;

// Encodes one part and appends its text; the first failure logs the part's
// message and stops the write.
template <class Part>
bool appendEncoded(QVariantList &values, const Part &part, const char *message)
{
    QString text;
    if (!configcodec::encode(part, text)) {
        logError(QString::fromLatin1(message));
        return false;
    }
    values << text;
    return true;
}

// DeviceTable columns SN .. ModelFixed in catalogue order, with the field of
// each.
struct BasicColumn {
    const char *name;
    QString DeviceBasic::*field;
};

const BasicColumn kBasicColumns[] = {
    {"SN", &DeviceBasic::SN},
    {"DeviceName", &DeviceBasic::DeviceName},
    {"IPAddress", &DeviceBasic::IPAddress},
    {"NetMask", &DeviceBasic::NetMask},
    {"Gateway", &DeviceBasic::Gateway},
    {"DNS", &DeviceBasic::DNS},
    {"Type", &DeviceBasic::Type},
    {"DeviceGroup", &DeviceBasic::DeviceGroup},
    {"Model", &DeviceBasic::Model},
    {"ID", &DeviceBasic::ID},
    {"Version", &DeviceBasic::Version},
    {"UserName", &DeviceBasic::UserName},
    {"Password", &DeviceBasic::Password},
    {"ModelFixed", &DeviceBasic::ModelFixed},
};

// The basic texts from `first` on in column order, the password protected.
bool appendBasicTexts(QVariantList &values, const DeviceBasic &basic, int first)
{
    for (int i = first; i < int(std::size(kBasicColumns)); ++i) {
        const QString &text = basic.*kBasicColumns[i].field;
        if (kBasicColumns[i].field != &DeviceBasic::Password) {
            values << text;
            continue;
        }
        QString sealed;
        QString error;
        if (!storedsecret::protect(text, sealed, error)) {
            logError(QStringLiteral("protect password fail: ") + error);
            return false;
        }
        values << sealed;
    }
    return true;
}

}  // namespace

// ---- one-row tables ----

bool UserDBV2::readFirstRow(const Lock &lock, TableId id, QSqlRecord &row)
{
    const QString sql = tables.at(id).selectSql();
    QSqlQuery query(connections.connection(lock));
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        logSqlFailure(query.lastError(), sql);
        return false;
    }
    if (!query.next()) {
        return false;
    }
    row = query.record();
    return true;
}

bool UserDBV2::writeRow(const Lock &lock, const QString &sql, const std::function<bool(QVariantList &)> &values)
{
    QSqlQuery query(connections.connection(lock));
    if (!prepare(query, sql)) {
        return false;
    }
    QVariantList bound;
    return values(bound) && execute(query, sql, bound);
}

bool UserDBV2::writeSystemConfig(const Lock &lock, const QString &sql, const SystemConfig &config)
{
    return writeRow(lock, sql, [&](QVariantList &values) {
        return appendEncoded(values, config.basic, "build basic cfg err") &&
               appendEncoded(values, config.path, "build path cfg err") &&
               appendEncoded(values, config.time, "build time cfg err") &&
               appendEncoded(values, config.syncTime, "build sync time cfg err") &&
               appendEncoded(values, config.stateHint, "build st hint cfg err") &&
               appendEncoded(values, config.others, "build other cfg err");
    });
}

bool UserDBV2::getSystemConfig(SystemConfig &config)
{
    Lock lock = connections.lock();
    QSqlRecord row;
    if (!readFirstRow(lock, TID_SYSTEM_CONFIG, row)) {
        return false;
    }
    configcodec::decode(columnText(row, "BasicConfig"), config.basic);
    configcodec::decode(columnText(row, "PathConfig"), config.path);
    configcodec::decode(columnText(row, "TimeConfig"), config.time);
    configcodec::decode(columnText(row, "SyncTimeConfig"), config.syncTime);
    configcodec::decode(columnText(row, "StateHintConfig"), config.stateHint, config.others);
    configcodec::decode(columnText(row, "OthersConfig"), config.others);
    return true;
}

bool UserDBV2::updateSystemConfig(const SystemConfig &config)
{
    Lock lock = connections.lock();
    return writeSystemConfig(lock, updateRowSql(TID_SYSTEM_CONFIG), config);
}

bool UserDBV2::writeBackupRecovery(const Lock &lock, const QString &sql, const BackupRecovery &backup,
                                   const char *videoMessage, const char *operationMessage)
{
    return writeRow(lock, sql, [&](QVariantList &values) {
        if (!appendEncoded(values, backup.globalVideo, videoMessage) ||
            !appendEncoded(values, backup.globalOperation, operationMessage)) {
            return false;
        }
        values << QString();
        return true;
    });
}

bool UserDBV2::getBackupRecovery(BackupRecovery &backup)
{
    Lock lock = connections.lock();
    QSqlRecord row;
    if (!readFirstRow(lock, TID_BACKUP_RECOVERY, row)) {
        return false;
    }
    configcodec::decode(columnText(row, "GlobalVideo"), backup.globalVideo);
    configcodec::decode(columnText(row, "GlobalOperation"), backup.globalOperation);
    return true;
}

bool UserDBV2::updateBackupRecovery(const BackupRecovery &backup)
{
    Lock lock = connections.lock();
    return writeBackupRecovery(lock, updateRowSql(TID_BACKUP_RECOVERY), backup, "build gbl video err",
                               "build gbl op err");
}

bool UserDBV2::writePatrolPara(const Lock &lock, const QString &sql, const PatrolPara &patrol)
{
    return writeRow(lock, sql, [&](QVariantList &values) {
        if (!appendEncoded(values, patrol, "build patrol err")) {
            return false;
        }
        values << QString();
        return true;
    });
}

bool UserDBV2::getPatrolPara(PatrolPara &patrol)
{
    Lock lock = connections.lock();
    QSqlRecord row;
    if (!readFirstRow(lock, TID_PATROL, row)) {
        return false;
    }
    configcodec::decode(columnText(row, "Patrol"), patrol);
    return true;
}

bool UserDBV2::updatePatrolPara(const PatrolPara &patrol)
{
    Lock lock = connections.lock();
    return writePatrolPara(lock, updateRowSql(TID_PATROL), patrol);
}

bool UserDBV2::writeRecordSchedule(const Lock &lock, const QString &sql, const RecordSchedule &schedule,
                                   bool othersFirst)
{
    return writeRow(lock, sql, [&](QVariantList &values) {
        QVariantList others;
        if ((othersFirst && !appendEncoded(others, schedule.others, "build record sche st err")) ||
            !appendEncoded(values, schedule.diskConfig, "build record disk cfg err") ||
            !appendEncoded(values, schedule.fileConfig, "build record file cfg err") ||
            !appendEncoded(values, schedule.timeConfig, "build record time cfg err") ||
            (!othersFirst && !appendEncoded(others, schedule.others, "build record sche st err"))) {
            return false;
        }
        values += others;
        return true;
    });
}

bool UserDBV2::getRecordSchedule(RecordSchedule &schedule)
{
    Lock lock = connections.lock();
    QSqlRecord row;
    if (!readFirstRow(lock, TID_RECORD_SCHEDULE, row)) {
        return false;
    }
    configcodec::decode(columnText(row, "DiskConfig"), schedule.diskConfig);
    configcodec::decode(columnText(row, "FileConfig"), schedule.fileConfig);
    configcodec::decode(columnText(row, "TimeConfig"), schedule.timeConfig);
    configcodec::decode(columnText(row, "Others"), schedule.others);
    return true;
}

bool UserDBV2::updateRecordSchedule(const RecordSchedule &schedule)
{
    Lock lock = connections.lock();
    return writeRecordSchedule(lock, updateRowSql(TID_RECORD_SCHEDULE), schedule, false);
}

// ---- list tables ----

bool UserDBV2::readRows(const Lock &lock, TableId id, QList<QSqlRecord> &rows)
{
    const QString sql = tables.at(id).selectSql();
    QSqlQuery query(connections.connection(lock));
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        logSqlFailure(query.lastError(), sql);
        return false;
    }
    while (query.next()) {
        rows.append(query.record());
    }
    return true;
}

bool UserDBV2::deleteByKey(const Lock &lock, TableId id, const QString &key)
{
    const SqlTable &table = tables.at(id);
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table.name, table.columns.first().first);
    return DbHelper::execSql(sql, {key}, connections.connection(lock));
}

bool UserDBV2::getDevices(QList<DbDevice> &devices)
{
    Lock lock = connections.lock();
    QList<QSqlRecord> rows;
    if (!readRows(lock, TID_DEVICE, rows)) {
        return false;
    }
    for (const QSqlRecord &row : rows) {
        DbDevice device;
        for (const BasicColumn &column : kBasicColumns) {
            device.basic.*column.field = columnText(row, column.name);
        }
        QString clear;
        QString error;
        if (!storedsecret::reveal(device.basic.Password, clear, error)) {
            logError(QStringLiteral("password of device %1 unreadable: %2").arg(device.basic.SN, error));
        }
        device.basic.Password = clear;
        configcodec::decode(columnText(row, "Advanced"), device.advanced);
        configcodec::decode(columnText(row, "OpState"), device.opState);
        devices.append(device);
    }
    return true;
}

bool UserDBV2::addDevice(const DbDevice &device)
{
    Lock lock = connections.lock();
    return writeRow(lock, tables.at(TID_DEVICE).insertSql(), [&](QVariantList &values) {
        if (!appendBasicTexts(values, device.basic, 0) ||
            !appendEncoded(values, device.advanced, "build dev ad err") ||
            !appendEncoded(values, device.opState, "build dev op st err")) {
            return false;
        }
        values << QString();
        return true;
    });
}

bool UserDBV2::updateDevice(const DeviceBasic &basic, const DeviceAdvanced &advanced)
{
    Lock lock = connections.lock();
    const SqlTable &table = tables.at(TID_DEVICE);
    QStringList items;
    for (int i = 1; i <= 14; ++i) {
        items << QStringLiteral("%1 = ?").arg(table.columns.at(i).first);
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                            .arg(table.name, items.join(QLatin1String(", ")), table.columns.first().first);
    return writeRow(lock, sql, [&](QVariantList &values) {
        if (!appendBasicTexts(values, basic, 1) || !appendEncoded(values, advanced, "build dev ad err")) {
            return false;
        }
        values << basic.SN;
        return true;
    });
}

bool UserDBV2::updateDevice(const QString &serialNumber, const DeviceOpState &opState)
{
    Lock lock = connections.lock();
    QVariantList values;
    if (!appendEncoded(values, opState, "build dev op st err")) {
        return false;
    }
    values << serialNumber;
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                            .arg(tables.at(TID_DEVICE).name, QStringLiteral("OpState"), QStringLiteral("SN"));
    QSqlQuery query(connections.connection(lock));
    return prepare(query, sql) && execute(query, sql, values);
}

bool UserDBV2::deleteDevice(const QString &serialNumber)
{
    Lock lock = connections.lock();
    return deleteByKey(lock, TID_DEVICE, serialNumber);
}

bool UserDBV2::getGroups(QList<GroupPara> &groups)
{
    Lock lock = connections.lock();
    QList<QSqlRecord> rows;
    if (!readRows(lock, TID_GROUP, rows)) {
        return false;
    }
    for (const QSqlRecord &row : rows) {
        GroupPara group;
        group.name = columnText(row, "Name");
        configcodec::decode(columnText(row, "OpState"), group.opState);
        groups.append(group);
    }
    return true;
}

bool UserDBV2::writeGroup(const Lock &lock, const GroupPara &group)
{
    // The op-state text is always empty, so there is no encoder to fail.
    return writeRow(lock, tables.at(TID_GROUP).insertSql(), [&](QVariantList &values) {
        values << group.name << QString() << QString();
        return true;
    });
}

bool UserDBV2::addGroup(const GroupPara &group)
{
    Lock lock = connections.lock();
    return writeGroup(lock, group);
}

bool UserDBV2::deleteGroup(const QString &name)
{
    Lock lock = connections.lock();
    return deleteByKey(lock, TID_GROUP, name);
}
