#ifndef DBHELPER_H
#define DBHELPER_H

// Static helpers over Qt's SQL module for several database engines:
// connection set-up, statements with logged failures, and small builders of
// engine-specific SQL.
//
// Values never become SQL text. Every user, device or JSON value goes through
// execSql(sql, values, db) as a bound "?" placeholder. Identifiers (tables,
// columns, an order column with an optional "asc" or "desc") must match
// ^[A-Za-z_][A-Za-z0-9_]*$ and are quoted for the engine; a call given any
// other identifier is refused and runs nothing. Condition and order fragments
// (getSelectCountSql) are SQL text written by the calling code, with "?"
// placeholders for its values, never the values themselves.
//
// A failing statement is logged at critical level with the driver's error and
// the statement with its quoted literals masked; bound values are never logged.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "dbinfo.h"
#include "dbtype.h"
#include "varnel_global.h"

class QComboBox;
class QSqlTableModel;

class VARNEL_EXPORT DbHelper
{
public:
    static QString appName();
    static QString appPath();
    // "<appPath>/db/<name>.db"; the application name when name is empty.
    static QString getDbDefaultFile(const QString &name);
    // Default port, user and password of an engine (type compared upper-case);
    // the outputs stay unchanged for other types.
    static void getDbDefaultInfo(const QString &dbType, QString &hostPort, QString &userName, QString &userPwd);

    static QStringList getConnMode();
    static QStringList getDbType();
    static QString getDbType(DbType dbType);
    static DbType getDbType(const QString &dbType);

    static QString getSelect1Sql(DbType dbType);
    // A select of at most count rows; empty when the table or a column is not
    // an identifier. whereSql and orderSql are the caller's own SQL text.
    static QString getSelectCountSql(DbType dbType, const QString &tableName, const QString &columnNames,
                                     const QString &whereSql, const QString &orderSql, int count);
    // Appends a date-range condition on fieldName to sql and the two dates to
    // values; nothing when fieldName is not an identifier.
    static void getBetweenDate(QString &sql, QVariantList &values, const QString &dbType, const QString &fieldName,
                               const QString &startTime, const QString &endTime, bool plain);

    // Rewrites a table-creation script for the engine.
    static void checkSql(const QString &dbType, QString &sql);
    static bool existNoSupportSql(const QString &sql);
    static void replaceColumnName(QString &sql, const QString &columnName);
    static void replaceColumnType(QString &sql, const QString &columnType);

    // SQLite: puts the application's template database in place when the
    // file is missing or empty. Other engines in direct mode: whether the
    // server answers within the time-out.
    static bool checkDatabase(const QString &dbType, const DbInfo &dbInfo);
    // True at once for a time-out below 1.
    static bool ipLive(const QString &hostName, int port, int timeout);
    // Adds and configures (does not open) the connection; false only when
    // checkDatabase fails.
    static bool initDatabase(bool testMode, const QString &dbType, QSqlDatabase &database, const DbInfo &dbInfo);

    static bool execSql(const QString &sql, const QSqlDatabase &database);
    // Runs sql with each value bound to its "?" placeholder, in order.
    static bool execSql(const QString &sql, const QVariantList &values, const QSqlDatabase &database);

    static int getMaxID(const QString &tableName, const QString &columnName, const QSqlDatabase &database);
    // dbDate ("yyyy-MM-dd") is used for Oracle only: tables created after it.
    static QStringList getTables(const QString &dbDate, const QString &dbType, const QSqlDatabase &database);
    static void clearTable(const QString &tableName, const QString &dbType, const QSqlDatabase &database);
    static void clearTable(const QString &tableName, const QSqlDatabase &database);
    static void bindData(const QString &columnName, const QString &orderColumn, const QString &tableName,
                         QComboBox *cbox, const QSqlDatabase &database);
    static void bindData(const QString &columnName, const QString &orderColumn, const QString &tableName,
                         const QList<QComboBox *> &cboxs, const QSqlDatabase &database);
    static void bindTable(const QString &dbType, QSqlTableModel *model, const QString &tableName);
    static void debugDbInfo();
};

#endif  // DBHELPER_H
