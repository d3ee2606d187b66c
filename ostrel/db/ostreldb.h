#ifndef OSTRELDB_H
#define OSTRELDB_H

// The accounts that may sign in to the client: "config/user.db" below the
// application folder, with local users (LoginTable) and cloud accounts
// (PlatformLoginTable). One object per process; the GUI thread and the
// protocol-stack worker both call it, each on its own connection under one
// statement lock (threadconnections.h). Passwords and login records are
// stored protected (storedsecret.h) and handed out clear. Every log line is
// an error tagged "(ostreldb)"; bound values never reach the log.

#include <QList>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>

#include "db/dbinfo.h"
#include "loginrecords.h"
#include "sqltable.h"
#include "threadconnections.h"

class OstrelDb : public QObject
{
    Q_OBJECT

public:
    enum TableId {
        OSTREL_TB_LOCAL_LOGIN = 0,
        OSTREL_TB_PLATFORM_LOGIN = 1,
    };

    static OstrelDb *Instance();

    // The login database below applicationDir (the program's folder when
    // empty); an older "config/iostrel.db" there is moved in.
    explicit OstrelDb(const QString &applicationDir = QString());
    ~OstrelDb() override;

    // Opens the file, makes missing tables and the missing "Others" column,
    // adds the built-in "admin" user to an empty LoginTable, and protects
    // secrets that older versions stored in the clear.
    bool open();
    void close();
    bool isOpened() const { return opened.load(); }
    QString databasePath() const { return dbInfo.dbName; }

public slots:
    void addLocalUser(const LocalUser &user);
    void updateLocalLoginTime(const QString &name);
    // Rewrites every column but UserName and LastLoginTime.
    void modifyLocalUser(const LocalUser &user);
    // Newest login first, never signed in last; empty when not open.
    QList<LocalUser> queryLocalUsers();
    bool isPlatformUserExist(const QString &username);
    void addPlatformUser(const PlatformUser &user);
    void updatePlatformLoginTime(const QString &name);
    // Rewrites every column but UserName and LastLoginTime.
    void modifyPlatformUser(const PlatformUser &user);
    // Newest login first, never signed in last; empty when not open.
    QList<PlatformUser> queryPlatformUsers();
    void initDb();

private:
    using Lock = ThreadConnections::Lock;

    void initTableInfo();
    bool isTableExist(const Lock &lock, TableId id);
    bool isTableEmpty(const Lock &lock, TableId id);
    bool createTable(const Lock &lock, TableId id);
    bool addColumnIfNotExists(const Lock &lock, const QString &table, const QString &column, const QString &type,
                              const QVariant &defaultValue);
    bool insertTableDefaultValue(const Lock &lock, TableId id);
    template <TableId id>
    bool insertTableDefaultValueImpl(const Lock &lock);
    void protectStoredSecrets(const Lock &lock);

    QString buildInsertSql(TableId id) const;
    QString buildUpdateSql(TableId id, const QStringList &skip, const QString &key) const;

    // The values every write binds after the user name: the protected
    // password, both flags and the Others text. False (logged) when the
    // password cannot be protected.
    static bool userValues(const LocalUser &user, QVariantList &values);
    static bool userValues(const PlatformUser &user, QVariantList &values);
    // The login record (protected) and the region of a cloud account, the
    // record's expiry as seconds left at writtenAt.
    static bool platformValues(const PlatformUser &user, int64_t writtenAt, QVariantList &values);
    // Every row of the table, newest login first; none when the statement
    // cannot run.
    QList<QSqlRecord> rowsNewestFirst(TableId id);
    // One statement with its values; false (and logged) on failure.
    bool run(const Lock &lock, const QString &sql, const QVariantList &values);
    bool checkOpen();
    void updateLoginTime(TableId id, const QString &name);

    std::atomic<bool> opened{false};
    QString applicationDir;
    DbInfo dbInfo;
    QSqlDatabase db;  // the opening thread's connection
    QList<SqlTable> tables;
    ThreadConnections connections;
};

#endif  // OSTRELDB_H
