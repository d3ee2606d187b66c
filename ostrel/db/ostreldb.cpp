#include "ostreldb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextCodec>

#include "app/appdata.h"
#include "db/dbhelper.h"
#include "db/sqltext.h"
#include "dblog.h"
#include "helper/quihelper.h"
#include "helper/sharedinstance.h"
#include "secretcolumn.h"
#include "sqlvalues.h"
#include "tarvlog/logger.h"

namespace {

const char kTag[] = "(ostreldb)";
const char kConnectionName[] = "qt_sql_connection_ostreldb";

void logError(const QString &text)
{
    dblog::error(kTag, text);
}

// Copies without ever replacing what is at the target, a dangling link
// included; a partial copy is removed.
bool copyExclusive(const QString &from, const QString &to, QString &error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        error = source.errorString();
        return false;
    }
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = target.errorString();
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            error = source.error() != QFile::NoError ? source.errorString() : target.errorString();
            target.close();
            target.remove();
            return false;
        }
    }
    if (!target.flush()) {
        error = target.errorString();
        target.close();
        target.remove();
        return false;
    }
    return true;
}

// Older cloud account rows hold the Base64 of the password's UTF-8 bytes; a
// text that is not such Base64 is the password as it stands.
QString clearOfBase64(const QString &stored)
{
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || stored.toLatin1() != decoded.decoded.toBase64()) {
        return stored;
    }
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(decoded.decoded.constData(),
                                                                      decoded.decoded.size(), &state);
    return state.invalidChars == 0 && !text.isEmpty() ? text : stored;
}

}  // namespace

OstrelDb *OstrelDb::Instance()
{
    return varnel::SharedInstance<OstrelDb>::get();
}

OstrelDb::OstrelDb(const QString &applicationDir)
    : applicationDir(applicationDir.isEmpty() ? QUIHelper::appPath() : applicationDir),
      connections(QString::fromLatin1(kConnectionName))
{
    registerLoginRecordTypes();
    initDb();
    initTableInfo();
}

OstrelDb::~OstrelDb()
{
    close();
}

void OstrelDb::initTableInfo()
{
    auto table = [](const char *name, std::initializer_list<QPair<const char *, const char *>> columns) {
        SqlTable info{QString::fromLatin1(name), {}};
        for (const auto &column : columns) {
            info.columns.append({QString::fromLatin1(column.first), QString::fromLatin1(column.second)});
        }
        return info;
    };
    tables = {
        table("LoginTable", {{"UserName", "VARCHAR(20) PRIMARY KEY"},
                             {"Password", "VARCHAR(20)"},
                             {"AutoLogin", "BOOLEAN"},
                             {"Rememb", "BOOLEAN"},
                             {"Others", "TEXT"},
                             {"ModifyTime", "VARCHAR(30)"},
                             {"LastLoginTime", "VARCHAR(30)"}}),
        table("PlatformLoginTable", {{"UserName", "TEXT PRIMARY KEY"},
                                     {"Password", "TEXT"},
                                     {"AutoLogin", "BOOLEAN"},
                                     {"Rememb", "BOOLEAN"},
                                     {"Others", "TEXT"},
                                     {"ModifyTime", "TEXT"},
                                     {"LastLoginTime", "TEXT"},
                                     {"LoginRecord", "TEXT"},
                                     {"Region", "TEXT"}}),
    };
}

// ---- the file ----

void OstrelDb::initDb()
{
    dbInfo.connName = QString::fromLatin1(kConnectionName);
    dbInfo.dbName = QDir::cleanPath(applicationDir + QStringLiteral("/config//user.db"));
    QUIHelper::checkPath(QUIHelper::folderName(dbInfo.dbName));

    const QString legacy = applicationDir + QStringLiteral("/config/iostrel.db");
    if (!QFileInfo::exists(legacy)) {
        return;
    }
    if (!QFileInfo::exists(dbInfo.dbName)) {
        QString error;
        if (!copyExclusive(legacy, dbInfo.dbName, error)) {
            // Kept, so that no account is lost; the next start tries again.
            logError(QStringLiteral("move %1 fail: %2").arg(legacy, error));
            return;
        }
    }
    QFile::remove(legacy);
}

bool OstrelDb::open()
{
    Lock lock = connections.lock();
    if (opened) {
        return true;
    }
    int code = 0;
    QString detail;
    switch (connections.openFirst(lock, db, AppData::DbEngine, dbInfo, detail)) {
    case ThreadConnections::Opened::SetUpFailed:
        logError(QStringLiteral("init db fail"));
        return false;
    case ThreadConnections::Opened::NotOpened:
        code = 1;
        break;
    case ThreadConnections::Opened::Yes:
        opened = true;
        break;
    }
    if (code == 0) {
        for (TableId id : {OSTREL_TB_LOCAL_LOGIN, OSTREL_TB_PLATFORM_LOGIN}) {
            if (isTableExist(lock, id)) {
                if (id == OSTREL_TB_LOCAL_LOGIN) {
                    addColumnIfNotExists(lock, tables.at(id).name, QStringLiteral("Others"), QStringLiteral("TEXT"),
                                         QStringLiteral("null"));
                }
            } else if (!createTable(lock, id)) {
                code = 2;
                break;
            }
            if (isTableEmpty(lock, id) && !insertTableDefaultValue(lock, id)) {
                code = 3;
                break;
            }
        }
    }
    if (code != 0) {
        opened = false;
        logError(QStringLiteral("throw %1").arg(code) +
                 (detail.isEmpty() ? QString() : QLatin1Char(' ') + varnel::maskSqlLiterals(detail)));
        connections.closeAll(lock, db);
        return false;
    }
    protectStoredSecrets(lock);
    return true;
}

void OstrelDb::close()
{
    Lock lock = connections.lock();
    opened = false;
    connections.closeAll(lock, db);
}

bool OstrelDb::isTableExist(const Lock &lock, TableId id)
{
    return connections.connection(lock).tables().contains(tables.at(id).name);
}

bool OstrelDb::isTableEmpty(const Lock &lock, TableId id)
{
    QSqlQuery query(connections.connection(lock));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM '%1'").arg(tables.at(id).name)) || !query.next()) {
        return true;
    }
    return query.value(0).toInt() < 1;
}

bool OstrelDb::createTable(const Lock &lock, TableId id)
{
    return DbHelper::execSql(tables.at(id).createSql(), connections.connection(lock));
}

bool OstrelDb::addColumnIfNotExists(const Lock &lock, const QString &table, const QString &column,
                                    const QString &type, const QVariant &defaultValue)
{
    const QSqlDatabase connection = connections.connection(lock);
    QSqlQuery master(connection);
    if (!master.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"))) {
        logError(master.lastError().text());
        return false;
    }
    master.addBindValue(table);
    if (!master.exec()) {
        logError(master.lastError().text());
        return false;
    }
    while (master.next()) {
        QSqlQuery info(connection);
        if (!info.exec(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'))) {
            return false;
        }
        while (info.next()) {
            if (info.value(1).toString() == column) {
                return true;
            }
        }
    }
    // Names and the default come from this file only, never from outside.
    QSqlQuery alter(connection);
    if (!alter.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3 DEFAULT %4;")
                        .arg(table, column, type, defaultValue.toString()))) {
        logError(alter.lastError().text());
        return false;
    }
    return true;
}

template <>
bool OstrelDb::insertTableDefaultValueImpl<OstrelDb::OSTREL_TB_LOCAL_LOGIN>(const Lock &lock)
{
    const QString password = AppData::defaultPassword();
    if (password.isEmpty()) {
        // No password is built in; the row comes at the first open after the
        // setting is made.
        LOG_CWARNING("main").noquote() << kTag << "no default user: setting default_device_password is empty";
        return true;
    }
    LocalUser admin;
    admin.UserName = AppData::DefaultUserName;
    admin.Password = password;
    QVariantList values{admin.UserName};
    if (!userValues(admin, values)) {
        return false;
    }
    values << sqlvalues::localNow() << admin.LastLoginTime;
    return run(lock, buildInsertSql(OSTREL_TB_LOCAL_LOGIN), values);
}

bool OstrelDb::insertTableDefaultValue(const Lock &lock, TableId id)
{
    switch (id) {
    case OSTREL_TB_LOCAL_LOGIN:
        return insertTableDefaultValueImpl<OSTREL_TB_LOCAL_LOGIN>(lock);
    case OSTREL_TB_PLATFORM_LOGIN:
        return true;  // no built-in cloud account
    }
    return false;
}

// Older rows hold passwords and login records in the clear (cloud account
// passwords as Base64); they are protected here in one pass rather than at
// each row's next write.
void OstrelDb::protectStoredSecrets(const Lock &lock)
{
    const QSqlDatabase connection = connections.connection(lock);
    const QString local = tables.at(OSTREL_TB_LOCAL_LOGIN).name;
    const QString platform = tables.at(OSTREL_TB_PLATFORM_LOGIN).name;
    if (secretcolumn::protectClearValues(connection, local, QStringLiteral("Password"), kTag) &&
        secretcolumn::protectClearValues(connection, platform, QStringLiteral("Password"), kTag, clearOfBase64)) {
        secretcolumn::protectClearValues(connection, platform, QStringLiteral("LoginRecord"), kTag);
    }
}

// ---- statements ----

QString OstrelDb::buildInsertSql(TableId id) const
{
    return tables.at(id).insertSql();
}

QString OstrelDb::buildUpdateSql(TableId id, const QStringList &skip, const QString &key) const
{
    QStringList items;
    for (const auto &column : tables.at(id).columns) {
        if (column.first != key && !skip.contains(column.first)) {
            items << QStringLiteral("%1 = ?").arg(column.first);
        }
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(tables.at(id).name, items.join(QLatin1Char(',')), key);
}

bool OstrelDb::run(const Lock &lock, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(connections.connection(lock));
    if (!query.prepare(sql)) {
        dblog::sqlFailure(kTag, query.lastError(), sql);
        return false;
    }
    sqlvalues::bindAll(query, values);
    if (!query.exec()) {
        dblog::sqlFailure(kTag, query.lastError(), sql);
        return false;
    }
    return true;
}

bool OstrelDb::checkOpen()
{
    if (!opened) {
        logError(QStringLiteral("db not open"));
        return false;
    }
    return true;
}
