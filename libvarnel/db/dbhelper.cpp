#include "dbhelper.h"

#include <QComboBox>
#include <QDebug>
#include <QVariant>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>


#include "helper/quihelper.h"
#include "helper/tcpprobe.h"
#include "ostrel/settings.h"
#include "sqltext.h"

namespace {

struct EngineDefaults {
    const char *type;
    const char *port;
    const char *user;
    const char *passwordSetting;  // the password itself is a setting
};

const EngineDefaults kEngineDefaults[] = {
    {"MYSQL", "3306", "root", "db_password_mysql"},
    {"POSTGRESQL", "5432", "postgres", "db_password_postgresql"},
    {"SQLSERVER", "1433", "sa", "db_password_sqlserver"},
    {"ORACLE", "1521", "system", "db_password_oracle"},
    {"KINGBASE", "54321", "SYSTEM", "db_password_kingbase"},
};

// A value of an ODBC connection string: braced, with "}" doubled.
QString odbcValue(const QString &value)
{
    QString text = value;
    text.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + text + QLatin1Char('}');
}

void logFailure(const QSqlQuery &query, const QString &sql)
{
    qCritical().noquote() << varnel::maskSqlLiterals(query.lastError().text()) << varnel::maskSqlLiterals(sql);
}

}  // namespace

QString DbHelper::appName()
{
    return QUIHelper::appName();
}

QString DbHelper::appPath()
{
    return QUIHelper::appPath();
}

QString DbHelper::getDbDefaultFile(const QString &name)
{
    return QStringLiteral("%1/db/%2.db").arg(appPath(), name.isEmpty() ? appName() : name);
}

void DbHelper::getDbDefaultInfo(const QString &dbType, QString &hostPort, QString &userName, QString &userPwd)
{
    const QString type = dbType.toUpper();
    for (const EngineDefaults &engine : kEngineDefaults) {
        if (type == QLatin1String(engine.type)) {
            hostPort = QString::fromLatin1(engine.port);
            userName = QString::fromLatin1(engine.user);
            userPwd = QString::fromStdString(ostrel::settings::text(engine.passwordSetting));
            return;
        }
    }
}

QStringList DbHelper::getConnMode()
{
    static const QStringList modes = {QStringLiteral("直连数据库"), QStringLiteral("ODBC数据源")};
    return modes;
}

QStringList DbHelper::getDbType()
{
    static const QStringList names = {QStringLiteral("Sqlite"),   QStringLiteral("MySql"),
                                      QStringLiteral("PostgreSQL"), QStringLiteral("SqlServer"),
                                      QStringLiteral("Oracle"),   QStringLiteral("KingBase"),
                                      QStringLiteral("Other")};
    return names;
}

QString DbHelper::getDbType(DbType dbType)
{
    switch (dbType) {
    case DbType_Sqlite: return QStringLiteral("SQLITE");
    case DbType_MySql: return QStringLiteral("MYSQL");
    case DbType_PostgreSQL: return QStringLiteral("POSTGRESQL");
    case DbType_SqlServer: return QStringLiteral("SQLSERVER");
    case DbType_Oracle: return QStringLiteral("ORACLE");
    case DbType_KingBase: return QStringLiteral("KINGBASE");
    default: return QStringLiteral("OTHER");
    }
}

DbType DbHelper::getDbType(const QString &dbType)
{
    const QString type = dbType.toUpper();
    for (DbType value : {DbType_Sqlite, DbType_MySql, DbType_PostgreSQL, DbType_SqlServer, DbType_Oracle,
                         DbType_KingBase}) {
        if (type == getDbType(value)) {
            return value;
        }
    }
    return DbType_Other;
}

bool DbHelper::checkDatabase(const QString &dbType, const DbInfo &dbInfo)
{
    if (dbType == QLatin1String("SQLITE")) {
        // The same copy-and-permission step as the first-run database copy.
        QUIHelper::initDb(dbInfo.dbName);
        return true;
    }
    if (dbInfo.connMode != 1) {
        return ipLive(dbInfo.hostName, dbInfo.port, dbInfo.timeout);
    }
    return true;
}

bool DbHelper::ipLive(const QString &hostName, int port, int timeout)
{
    if (timeout < 1) {
        return true;
    }
    return varnel::connectWithin(hostName, port, timeout);
}

bool DbHelper::initDatabase(bool testMode, const QString &dbType, QSqlDatabase &database, const DbInfo &dbInfo)
{
    if (!checkDatabase(dbType, dbInfo)) {
        return false;
    }

    if (dbInfo.connMode == 1) {
        database = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), dbInfo.connName);
        database.setDatabaseName(dbInfo.dbName);
    } else if (dbType == QLatin1String("SQLITE")) {
        database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), dbInfo.connName);
        if (!testMode) {
            database.setDatabaseName(dbInfo.dbName);
        }
    } else if (dbType == QLatin1String("MYSQL")) {
        database = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), dbInfo.connName);
        if (dbInfo.timeout >= 1000) {
            const QString seconds = QString::number(dbInfo.timeout / 1000);
            QStringList options;
            for (const char *option : {"MYSQL_OPT_RECONNECT", "MYSQL_OPT_CONNECT_TIMEOUT", "MYSQL_OPT_READ_TIMEOUT",
                                       "MYSQL_OPT_WRITE_TIMEOUT"}) {
                options << QStringLiteral("%1=%2").arg(QLatin1String(option), seconds);
            }
            database.setConnectOptions(options.join(QLatin1Char(';')));
        }
        if (!testMode) {
            database.setDatabaseName(dbInfo.dbName);
        }
    } else if (dbType == QLatin1String("SQLSERVER")) {
        database = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), dbInfo.connName);
        QStringList parts;
        parts << QStringLiteral("DRIVER={SQL SERVER}");
        parts << QStringLiteral("SERVER=") + odbcValue(QStringLiteral("%1,%2").arg(dbInfo.hostName).arg(dbInfo.port));
        if (!testMode) {
            parts << QStringLiteral("DATABASE=") + odbcValue(dbInfo.dbName);
            parts << QStringLiteral("UID=") + odbcValue(dbInfo.userName);
            parts << QStringLiteral("PWD=") + odbcValue(dbInfo.userPwd);
        }
        database.setDatabaseName(parts.join(QLatin1Char(';')));
    } else if (dbType == QLatin1String("POSTGRESQL")) {
        database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), dbInfo.connName);
        if (!testMode) {
            database.setDatabaseName(dbInfo.dbName);
        }
    } else if (dbType == QLatin1String("ORACLE")) {
        database = QSqlDatabase::addDatabase(QStringLiteral("QOCI"), dbInfo.connName);
        database.setDatabaseName(QStringLiteral("orcl"));
    } else if (dbType == QLatin1String("KINGBASE")) {
        database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), dbInfo.connName);
        database.setDatabaseName(testMode ? QStringLiteral("test") : dbInfo.dbName);
    } else if (!testMode) {
        database.setDatabaseName(dbInfo.dbName);
    }

    database.setHostName(dbInfo.hostName);
    database.setPort(dbInfo.port);
    database.setUserName(dbInfo.userName);
    database.setPassword(dbInfo.userPwd);
    return true;
}

bool DbHelper::execSql(const QString &sql, const QSqlDatabase &database)
{
    QSqlQuery query(database);
    if (!query.exec(sql)) {
        logFailure(query, sql);
        return false;
    }
    return true;
}

bool DbHelper::execSql(const QString &sql, const QVariantList &values, const QSqlDatabase &database)
{
    QSqlQuery query(database);
    if (!query.prepare(sql)) {
        logFailure(query, sql);
        return false;
    }
    for (const QVariant &value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        logFailure(query, sql);
        return false;
    }
    return true;
}

int DbHelper::getMaxID(const QString &tableName, const QString &columnName, const QSqlDatabase &database)
{
    if (!varnel::isSqlIdentifier(tableName) || !varnel::isSqlIdentifier(columnName)) {
        return 0;
    }
    const QString sql = QStringLiteral("select max(%1) from %2")
                            .arg(varnel::quoteIdentifier(database, columnName),
                                 varnel::quoteIdentifier(database, tableName));
    QSqlQuery query(database);
    if (!query.exec(sql) || !query.next()) {
        return 0;
    }
    return query.value(0).toInt();
}

QStringList DbHelper::getTables(const QString &dbDate, const QString &dbType, const QSqlDatabase &database)
{
    const QString type = dbType.toUpper();
    QString sql;
    QVariantList values;
    if (type == QLatin1String("POSTGRESQL") || type == QLatin1String("KINGBASE")) {
        sql = QStringLiteral("select tablename from pg_tables where schemaname = 'public'");
    } else if (type == QLatin1String("SQLSERVER")) {
        sql = QStringLiteral("select name from sys.tables");
    } else if (type == QLatin1String("ORACLE")) {
        sql = QStringLiteral("select object_name,created from user_objects where object_type = 'TABLE' and "
                             "created > to_date(?, 'yyyy-MM-dd')");
        values << dbDate;
    } else {
        return database.tables();
    }

    QStringList tables;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        return tables;
    }
    for (const QVariant &value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        return tables;
    }
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (!name.contains(QLatin1Char('$'))) {
            tables << name;
        }
    }
    return tables;
}

void DbHelper::clearTable(const QString &tableName, const QString &dbType, const QSqlDatabase &database)
{
    if (!varnel::isSqlIdentifier(tableName)) {
        return;
    }
    const QString table = varnel::quoteIdentifier(database, tableName);
    if (dbType.toUpper() == QLatin1String("SQLITE")) {
        execSql(QStringLiteral("delete from %1").arg(table), database);
        execSql(QStringLiteral("update sqlite_sequence set seq=0 where name=?"), {tableName}, database);
    } else {
        execSql(QStringLiteral("truncate table %1").arg(table), database);
    }
}

void DbHelper::clearTable(const QString &tableName, const QSqlDatabase &database)
{
    if (!varnel::isSqlIdentifier(tableName)) {
        return;
    }
    execSql(QStringLiteral("delete from %1").arg(varnel::quoteIdentifier(database, tableName)), database);
}

void DbHelper::bindData(const QString &columnName, const QString &orderColumn, const QString &tableName,
                        QComboBox *cbox, const QSqlDatabase &database)
{
    bindData(columnName, orderColumn, tableName, QList<QComboBox *>{cbox}, database);
}

void DbHelper::bindData(const QString &columnName, const QString &orderColumn, const QString &tableName,
                        const QList<QComboBox *> &cboxs, const QSqlDatabase &database)
{
    const QString order = varnel::quoteOrderColumn(database, orderColumn);
    if (!varnel::isSqlIdentifier(columnName) || !varnel::isSqlIdentifier(tableName) || order.isEmpty()) {
        return;
    }
    const QString sql = QStringLiteral("select %1 from %2 order by %3")
                            .arg(varnel::quoteIdentifier(database, columnName),
                                 varnel::quoteIdentifier(database, tableName), order);
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        return;
    }
    while (query.next()) {
        const QString value = query.value(0).toString();
        for (QComboBox *cbox : cboxs) {
            if (cbox) {
                cbox->addItem(value);
            }
        }
    }
}

void DbHelper::bindTable(const QString &dbType, QSqlTableModel *model, const QString &tableName)
{
    if (!model) {
        return;
    }
    const QString type = dbType.toUpper();
    if (type == QLatin1String("POSTGRESQL") || type == QLatin1String("KINGBASE")) {
        model->setTable(tableName.toLower());
    } else if (type == QLatin1String("ORACLE")) {
        model->setTable(tableName.toUpper());
    } else {
        model->setTable(tableName);
    }
}

void DbHelper::debugDbInfo()
{
}
