#include "userdbv2.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include "app/appdata.h"
#include "db/dbhelper.h"
#include "db/sqltext.h"
#include "dblog.h"
#include "defaultfolders.h"
#include "helper/sharedinstance.h"
#include "secretcolumn.h"
#include "sqlvalues.h"
#include "userdbv2_log.h"

namespace {

const char kConnectionName[] = "qt_sql_connection_userdbv2";

using usrdb2::logError;
using usrdb2::logSqlFailure;

}  // namespace

UserDBV2 *UserDBV2::Instance()
{
    return varnel::SharedInstance<UserDBV2>::get();
}

UserDBV2::UserDBV2() : tables(catalogue()), connections(QString::fromLatin1(kConnectionName))
{
    registerConfigRecordTypes();
    dbInfo.connName = QString::fromLatin1(kConnectionName);
}

UserDBV2::~UserDBV2()
{
    close();
}

QList<SqlTable> UserDBV2::catalogue()
{
    const QString text = QStringLiteral("TEXT");
    const QString key = QStringLiteral("TEXT PRIMARY KEY");
    auto columns = [&](std::initializer_list<const char *> names, const char *keyColumn = nullptr) {
        QList<QPair<QString, QString>> list;
        for (const char *name : names) {
            list.append({QString::fromLatin1(name), keyColumn && qstrcmp(name, keyColumn) == 0 ? key : text});
        }
        return list;
    };
    return {
        {QStringLiteral("SystemConfigTable"),
         columns({"BasicConfig", "PathConfig", "TimeConfig", "SyncTimeConfig", "StateHintConfig", "OthersConfig"})},
        {QStringLiteral("BackupRecoveryTable"), columns({"GlobalVideo", "GlobalOperation", "Others"})},
        {QStringLiteral("DeviceTable"),
         columns({"SN", "DeviceName", "IPAddress", "NetMask", "Gateway", "DNS", "Type", "DeviceGroup", "Model", "ID",
                  "Version", "UserName", "Password", "ModelFixed", "Advanced", "OpState", "Others"},
                 "SN")},
        {QStringLiteral("GroupTable"), columns({"Name", "OpState", "Others"}, "Name")},
        {QStringLiteral("PatrolTable"), columns({"Patrol", "Others"})},
        {QStringLiteral("RecordScheduleTable"), columns({"DiskConfig", "FileConfig", "TimeConfig", "Others"})},
    };
}

// ---- statement texts ----

QString UserDBV2::updateRowSql(TableId id) const
{
    QStringList items;
    for (const auto &column : tables.at(id).columns) {
        items << QStringLiteral("%1 = ?").arg(column.first);
    }
    return QStringLiteral("UPDATE %1 SET ").arg(tables.at(id).name) + items.join(QLatin1Char(',')) +
           QLatin1Char(';');
}

// ---- statements ----

bool UserDBV2::prepare(QSqlQuery &query, const QString &sql)
{
    if (!query.prepare(sql)) {
        logSqlFailure(query.lastError(), sql);
        return false;
    }
    return true;
}

bool UserDBV2::execute(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    sqlvalues::bindAll(query, values);
    if (!query.exec()) {
        logSqlFailure(query.lastError(), sql);
        return false;
    }
    return true;
}

// ---- open and close ----

bool UserDBV2::open(const QString &path, int)
{
    if (path.isEmpty()) {
        return false;
    }
    Lock lock = connections.lock();
    if (isOpen) {
        return true;
    }
    dbInfo.dbName = path;
    QString detail;
    int code = 0;
    switch (connections.openFirst(lock, db, AppData::DbEngine, dbInfo, detail)) {
    case ThreadConnections::Opened::SetUpFailed:
        logError(QStringLiteral("init db fail"));
        return false;
    case ThreadConnections::Opened::NotOpened:
        code = 1;
        break;
    case ThreadConnections::Opened::Yes:
        isOpen = true;
        code = prepareTables(lock);
        break;
    }
    if (code != 0) {
        isOpen = false;
        logError(QStringLiteral("throw err %1").arg(code) +
                 (detail.isEmpty() ? QString() : QStringLiteral(" ") + varnel::maskSqlLiterals(detail)));
        connections.closeAll(lock, db);
        return false;
    }
    protectStoredPasswords(lock);
    return true;
}

void UserDBV2::close()
{
    Lock lock = connections.lock();
    isOpen = false;
    connections.closeAll(lock, db);
}

int UserDBV2::prepareTables(const Lock &lock)
{
    const QStringList existing = db.tables();
    for (int i = TID_SYSTEM_CONFIG; i <= TID_RECORD_SCHEDULE; ++i) {
        const TableId id = static_cast<TableId>(i);
        if (!existing.contains(tables.at(id).name)) {
            if (!DbHelper::execSql(tables.at(id).createSql(), db)) {
                return 2;
            }
        } else if (!addMissingColumns(lock, id)) {
            return 2;
        }
        if (id != TID_DEVICE && countRows(lock, id) == 0 && !insertDefaultRow(lock, id)) {
            return 3;
        }
    }
    return 0;
}

// A table from an older or damaged file may lack catalogue columns, and every
// write naming one would fail for good; each missing one is added as TEXT.
bool UserDBV2::addMissingColumns(const Lock &, TableId id)
{
    const SqlTable &table = tables.at(id);
    const QString pragma = QStringLiteral("PRAGMA table_info(%1)").arg(table.name);
    QSqlQuery query(db);
    if (!query.exec(pragma)) {
        logSqlFailure(query.lastError(), pragma);
        return false;
    }
    QStringList present;
    while (query.next()) {
        present << query.value(1).toString();
    }
    for (const auto &column : table.columns) {
        if (present.contains(column.first, Qt::CaseInsensitive)) {
            continue;
        }
        if (!DbHelper::execSql(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(table.name, column.first), db)) {
            return false;
        }
    }
    return true;
}

int UserDBV2::countRows(const Lock &, TableId id)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM '%1'").arg(tables.at(id).name)) || !query.next()) {
        return 0;
    }
    return query.value(0).toInt();
}

bool UserDBV2::insertDefaultRow(const Lock &lock, TableId id)
{
    switch (id) {
    case TID_SYSTEM_CONFIG: {
        SystemConfig config;
        config.path.SnapshotPath = DefaultFolders::snapshot();
        config.path.RecordPath = DefaultFolders::record();
        return writeSystemConfig(lock, tables.at(id).insertSql(), config);
    }
    case TID_BACKUP_RECOVERY:
        return writeBackupRecovery(lock, tables.at(id).insertSql(), BackupRecovery(), "build glb video err", "build glb op err");
    case TID_GROUP:
        return writeGroup(lock, GroupPara{QCoreApplication::translate("IPCHelper", "Default"), GroupOpState()});
    case TID_PATROL:
        return writePatrolPara(lock, tables.at(id).insertSql(), PatrolPara());
    case TID_RECORD_SCHEDULE: {
        RecordSchedule schedule;
        RecordTimeConfig &days = schedule.timeConfig;
        for (QList<RecordTimeSpan> *day : {&days.Monday, &days.Tuesday, &days.Wednesday, &days.Thursday,
                                           &days.Friday, &days.Saturday, &days.Sunday}) {
            day->append(RecordTimeSpan{0, 1440});
        }
        return writeRecordSchedule(lock, tables.at(id).insertSql(), schedule, true);
    }
    case TID_DEVICE:
        break;
    }
    return true;
}

// Older files hold device passwords in the clear; they are protected here in
// one pass rather than waiting for each row's next write.
void UserDBV2::protectStoredPasswords(const Lock &)
{
    secretcolumn::protectClearValues(db, tables.at(TID_DEVICE).name, QStringLiteral("Password"), "(usrdb2)");
}
