#ifndef USERDBV2_H
#define USERDBV2_H

// The signed-in user's configuration database: client settings, the
// remembered view, devices, groups, the patrol setting and the recording
// schedule, each part a JSON text in a TEXT column (configcodec.h).
//
// One object per process. Any thread may call it: each thread works on its
// own connection and every operation runs under one statement lock
// (threadconnections.h). Device passwords are stored protected
// (storedsecret.h) and handed out clear. Failures are logged at error level
// with the tag "(usrdb2)"; bound values never reach the log.

#include <QList>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <atomic>

#include <functional>

#include "configrecords.h"
#include "db/dbinfo.h"
#include "sqltable.h"
#include "threadconnections.h"

class QSqlQuery;
class QSqlRecord;

class UserDBV2 : public QObject
{
    Q_OBJECT

public:
    // Catalogue positions, also the order tables are checked in at open.
    enum TableId {
        TID_SYSTEM_CONFIG = 0,
        TID_BACKUP_RECOVERY = 1,
        TID_DEVICE = 2,
        TID_GROUP = 3,
        TID_PATROL = 4,
        TID_RECORD_SCHEDULE = 5,
    };

    static UserDBV2 *Instance();

    UserDBV2();
    ~UserDBV2() override;

    // Opens or creates the file: missing tables are made, columns a table
    // lacks are added, empty one-row tables and GroupTable get their default
    // row, and device passwords still in the clear are protected. Once open,
    // a further call returns true and keeps the first file. The integer has
    // no effect.
    bool open(const QString &path, int unused = 1000);
    void close();
    bool isOpened() const { return isOpen.load(); }

    bool getSystemConfig(SystemConfig &config);
    bool updateSystemConfig(const SystemConfig &config);
    bool getBackupRecovery(BackupRecovery &backup);
    bool updateBackupRecovery(const BackupRecovery &backup);
    bool getPatrolPara(PatrolPara &patrol);
    bool updatePatrolPara(const PatrolPara &patrol);
    // Appends the stored spans to the record's lists.
    bool getRecordSchedule(RecordSchedule &schedule);
    bool updateRecordSchedule(const RecordSchedule &schedule);

    // Appends one record per row after the caller's entries; false with the
    // list unchanged when the rows cannot be read.
    bool getDevices(QList<DbDevice> &devices);
    bool addDevice(const DbDevice &device);
    // Rewrites DeviceName through ModelFixed and Advanced of the row with
    // basic.SN; OpState stays.
    bool updateDevice(const DeviceBasic &basic, const DeviceAdvanced &advanced);
    bool updateDevice(const QString &serialNumber, const DeviceOpState &opState);
    bool deleteDevice(const QString &serialNumber);

    bool getGroups(QList<GroupPara> &groups);
    bool addGroup(const GroupPara &group);
    bool deleteGroup(const QString &name);

private:
    using Lock = ThreadConnections::Lock;

    static QList<SqlTable> catalogue();

    // The update of a one-row table, from the catalogue only.
    QString updateRowSql(TableId id) const;

    // Steps of open, under the statement lock.
    int prepareTables(const Lock &lock);
    bool addMissingColumns(const Lock &lock, TableId id);
    int countRows(const Lock &lock, TableId id);
    bool insertDefaultRow(const Lock &lock, TableId id);
    void protectStoredPasswords(const Lock &lock);

    // Rows, under the statement lock. The same writers serve the updates and
    // the default rows, which differ only in their statement and messages.
    // writeRow prepares, then has `values` encode (false stops the write),
    // then binds and runs.
    bool writeRow(const Lock &lock, const QString &sql, const std::function<bool(QVariantList &)> &values);
    bool writeSystemConfig(const Lock &lock, const QString &sql, const SystemConfig &config);
    bool writeBackupRecovery(const Lock &lock, const QString &sql, const BackupRecovery &backup,
                             const char *videoMessage, const char *operationMessage);
    bool writePatrolPara(const Lock &lock, const QString &sql, const PatrolPara &patrol);
    bool writeRecordSchedule(const Lock &lock, const QString &sql, const RecordSchedule &schedule,
                             bool othersFirst);
    bool writeGroup(const Lock &lock, const GroupPara &group);
    bool readFirstRow(const Lock &lock, TableId id, QSqlRecord &row);
    bool readRows(const Lock &lock, TableId id, QList<QSqlRecord> &rows);
    bool deleteByKey(const Lock &lock, TableId id, const QString &key);

    // A prepared statement run with its values; failures are logged.
    bool prepare(QSqlQuery &query, const QString &sql);
    bool execute(QSqlQuery &query, const QString &sql, const QVariantList &values);

    std::atomic<bool> isOpen{false};
    DbInfo dbInfo;
    QSqlDatabase db;  // the opening thread's connection
    const QList<SqlTable> tables;
    ThreadConnections connections;
};

#endif  // USERDBV2_H
