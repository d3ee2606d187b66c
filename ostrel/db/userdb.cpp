#include "userdb.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "app/appdata.h"
#include "dblog.h"
#include "helper/sharedinstance.h"
#include "sqlvalues.h"

using sqlvalues::columnFlag;
using sqlvalues::columnText;

namespace {

const char kTag[] = "(usrdb)";
const char kConnectionName[] = "qt_sql_connection_userdb";
const char kSysConfigTable[] = "SysConfigTable";
const char kDeviceTable[] = "DeviceTable";

int columnInt(const QSqlRecord &row, const char *column)
{
    const int index = row.indexOf(QLatin1String(column));
    return index < 0 ? 0 : row.value(index).toInt();
}

}  // namespace

UserDb *UserDb::Instance()
{
    return varnel::SharedInstance<UserDb>::get();
}

UserDb::UserDb() : connections(QLatin1String(kConnectionName))
{
    dbInfo.connName = QLatin1String(kConnectionName);
}

UserDb::~UserDb()
{
    close();
}

bool UserDb::open(const QString &path, int)
{
    if (path.isEmpty()) {
        dblog::error(kTag, QString());
        return false;
    }
    Lock lock = connections.lock();
    if (isOpen) {
        return true;
    }
    dbInfo.dbName = path;
    QString detail;
    switch (connections.openFirst(lock, db, AppData::DbEngine, dbInfo, detail)) {
    case ThreadConnections::Opened::SetUpFailed:
        dblog::error(kTag, QStringLiteral("init db fail"));
        return false;
    case ThreadConnections::Opened::NotOpened:
        dblog::error(kTag, QStringLiteral("open db fail"));
        connections.closeAll(lock, db);
        return false;
    case ThreadConnections::Opened::Yes:
        break;
    }
    isOpen = true;
    return true;
}

void UserDb::close()
{
    Lock lock = connections.lock();
    isOpen = false;
    connections.closeAll(lock, db);
}

bool UserDb::readRows(const QString &table, QList<QSqlRecord> &rows)
{
    Lock lock = connections.lock();
    QSqlDatabase connection = connections.connection(lock);
    if (!connection.isValid() || !connection.isOpen()) {
        return false;
    }
    QSqlQuery query(connection);
    if (!query.exec(QStringLiteral("SELECT * FROM %1").arg(table))) {
        return false;
    }
    while (query.next()) {
        rows.append(query.record());
    }
    return true;
}

QList<QSqlRecord> UserDb::rowsOf(const char *table, bool *readOk)
{
    QList<QSqlRecord> rows;
    const bool ran = readRows(QLatin1String(table), rows);
    if (readOk) {
        *readOk = ran;
    }
    return rows;
}

bool UserDb::getViewSettings(bool &patrolling, QString &videoType, int &videoScaleMode, bool *readOk)
{
    const QList<QSqlRecord> rows = rowsOf(kSysConfigTable, readOk);
    if (rows.isEmpty()) {
        return false;
    }
    const QSqlRecord &row = rows.first();
    patrolling = columnFlag(row, "Patrolling");
    videoType = columnText(row, "VideoType");
    videoScaleMode = columnInt(row, "VideoScaleMode");
    return true;
}

SystemConfig UserDb::getSysConfig(bool *readOk)
{
    const QList<QSqlRecord> rows = rowsOf(kSysConfigTable, readOk);
    return rows.isEmpty() ? SystemConfig() : sysConfigFrom(rows.first());
}

QList<DbDevice> UserDb::getDevices(bool *readOk)
{
    QList<DbDevice> devices;
    for (const QSqlRecord &row : rowsOf(kDeviceTable, readOk)) {
        devices.append(deviceFrom(row));
    }
    return devices;
}

bool UserDb::isTableEmpty(const QString &table)
{
    Lock lock = connections.lock();
    QSqlDatabase connection = connections.connection(lock);
    if (!connection.isValid() || !connection.isOpen() || !connection.tables().contains(table)) {
        return true;
    }
    QSqlQuery query(connection);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !query.next()) {
        return true;
    }
    return query.value(0).toLongLong() == 0;
}

bool UserDb::isDeviceTableEmpty()
{
    return isTableEmpty(QLatin1String(kDeviceTable));
}

bool UserDb::isSysConfigTableEmpty()
{
    return isTableEmpty(QLatin1String(kSysConfigTable));
}

SystemConfig UserDb::sysConfigFrom(const QSqlRecord &row)
{
    SystemConfig config;
    config.basic.EnableAutoSearch = columnFlag(row, "AutoSearch");
    config.basic.EnableHardwareAcc = columnFlag(row, "HardwareAcc");
    config.basic.AutoCheckUpgrade = columnFlag(row, "CheckUpgrade");
    config.basic.AutoCheckIPCUpgrade = columnFlag(row, "CheckIPCUpgrade");
    config.time.PatrolInterval = columnInt(row, "PatrolInterval");
    config.time.ReconnectInterval = columnInt(row, "ReconnInterval");
    config.time.SaveInterval = columnInt(row, "RecordInterval");
    config.path.SnapshotPath = columnText(row, "SnapshotPath");
    config.path.RecordPath = columnText(row, "RecordPath");
    config.syncTime.Enable = columnFlag(row, "SyncTimeEnable");
    config.syncTime.Interval = columnInt(row, "SyncTimeInterval");
    config.syncTime.ErrorPermitted = columnInt(row, "SyncTimeErrorPermitted");
    config.others.ShowAlarmHint = columnFlag(row, "AlarmStatusTipsEnable");
    config.stateHint.HintPosition = columnInt(row, "StatusTipsPosition");
    return config;
}

DbDevice UserDb::deviceFrom(const QSqlRecord &row)
{
    DbDevice device;
    DeviceBasic &basic = device.basic;
    basic.SN = columnText(row, "SN");
    basic.DeviceName = columnText(row, "DeviceName");
    basic.IPAddress = columnText(row, "IPAddress");
    basic.NetMask = columnText(row, "NetMask");
    basic.Gateway = columnText(row, "Gateway");
    basic.DNS = columnText(row, "DNS");
    basic.Type = columnText(row, "Type");
    basic.DeviceGroup = columnText(row, "DeviceGroup");
    basic.Model = columnText(row, "Model");
    basic.ID = columnText(row, "ID");
    basic.Version = columnText(row, "Version");
    basic.UserName = columnText(row, "UserName");
    basic.Password = columnText(row, "Password");
    basic.ModelFixed = columnText(row, "ModelFixed");
    DeviceAdvanced &advanced = device.advanced;
    advanced.ProtocolSet = columnInt(row, "ProtocolSet");
    advanced.LanSrv = columnInt(row, "LanSrv");
    advanced.LensCount = columnInt(row, "LensCount");
    advanced.ChannelCount = columnInt(row, "ChannelCount");
    advanced.StreamCount = columnInt(row, "StreamCount");
    advanced.NetSdkProto = columnInt(row, "NetSdkProto");
    advanced.P2PType = columnInt(row, "P2PType");
    device.opState.InPreview = (columnInt(row, "Status") & 1) != 0;
    device.opState.PreviewWindowId = columnInt(row, "WidgetID");
    device.opState.PreviewStreamType = columnInt(row, "StreamType");
    return device;
}
