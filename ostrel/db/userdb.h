#ifndef USERDB_H
#define USERDB_H

// Read-only access to the per-user file of older client versions,
// "config/<user>.db", with its two flat tables SysConfigTable and
// DeviceTable. Only the migration into the current per-user database reads
// it. Columns are read by name: one the file lacks reads as an empty text,
// false or 0; a field no column fills keeps its start value (the records'
// built-in values). Open failures are logged at error level with "(usrdb)".
//
// One object per process, on the per-thread connections of
// threadconnections.h like the other databases of the client.

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <atomic>

#include "configrecords.h"
#include "db/dbinfo.h"
#include "threadconnections.h"

class QSqlRecord;

class UserDb : public QObject
{
    Q_OBJECT

public:
    static UserDb *Instance();

    UserDb();
    ~UserDb() override;

    // The integer has no effect. Once open, a further call returns true.
    bool open(const QString &path, int unused = 1000);
    void close();
    bool isOpened() const { return isOpen.load(); }

    // The reads below never fail loudly: a table that cannot be read gives
    // no row. `readOk`, when given, tells whether the statement ran at all,
    // so a caller can tell an empty table from an unreadable one.
    bool getViewSettings(bool &patrolling, QString &videoType, int &videoScaleMode, bool *readOk = nullptr);
    SystemConfig getSysConfig(bool *readOk = nullptr);
    QList<DbDevice> getDevices(bool *readOk = nullptr);
    bool isDeviceTableEmpty();
    bool isSysConfigTableEmpty();

    static SystemConfig sysConfigFrom(const QSqlRecord &row);
    static DbDevice deviceFrom(const QSqlRecord &row);

private:
    using Lock = ThreadConnections::Lock;

    // Every row of `table`; false when the statement did not run.
    bool readRows(const QString &table, QList<QSqlRecord> &rows);
    // The same, telling through readOk (when given) whether it ran.
    QList<QSqlRecord> rowsOf(const char *table, bool *readOk);
    bool isTableEmpty(const QString &table);

    std::atomic<bool> isOpen{false};
    DbInfo dbInfo;
    QSqlDatabase db;
    ThreadConnections connections;
};

#endif  // USERDB_H
