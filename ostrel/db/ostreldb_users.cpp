// The row operations of the login database.

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "dblog.h"
#include "logincodec.h"
#include "ostreldb.h"
#include "sqlvalues.h"
#include "storedsecret.h"

namespace {

const char kTag[] = "(ostreldb)";

using sqlvalues::columnFlag;
using sqlvalues::columnText;
using sqlvalues::localNow;

// The values every write binds first: the protected password, both flags and
// the Others text. False (logged) when the password cannot be protected.
template <class User>
bool commonValues(const User &user, QVariantList &values)
{
    QString sealed;
    QString error;
    if (!storedsecret::protect(user.Password, sealed, error)) {
        dblog::error(kTag, QStringLiteral("protect password fail: ") + error);
        return false;
    }
    QString others;
    if (!logincodec::encode(user.Others, others)) {
        dblog::error(kTag, QStringLiteral("build others fail"));
        return false;
    }
    values << sealed << int(user.AutoLogin) << int(user.Rememb) << others;
    return true;
}

// The columns both tables share, read into the record by name.
template <class User>
void readCommon(const QSqlRecord &row, User &user)
{
    user.UserName = columnText(row, "UserName");
    QString error;
    if (!storedsecret::reveal(columnText(row, "Password"), user.Password, error)) {
        dblog::error(kTag, QStringLiteral("password of %1 unreadable: %2").arg(user.UserName, error));
    }
    user.AutoLogin = columnFlag(row, "AutoLogin");
    user.Rememb = columnFlag(row, "Rememb");
    user.Others = logincodec::decodeOthers(columnText(row, "Others"));
    if (user.AutoLogin) {
        user.Others.RemembAutoLogin = true;
    }
    user.ModifyTime = columnText(row, "ModifyTime");
    user.LastLoginTime = columnText(row, "LastLoginTime");
}

}  // namespace

bool OstrelDb::userValues(const LocalUser &user, QVariantList &values)
{
    return commonValues(user, values);
}

bool OstrelDb::userValues(const PlatformUser &user, QVariantList &values)
{
    return commonValues(user, values);
}

bool OstrelDb::platformValues(const PlatformUser &user, int64_t writtenAt, QVariantList &values)
{
    QString record;
    QString region;
    if (!logincodec::encode(user.LoginReq, user.LoginRsp, writtenAt, record) ||
        !logincodec::encode(user.Region, region)) {
        dblog::error(kTag, QStringLiteral("build login record fail"));
        return false;
    }
    QString sealed;
    QString error;
    if (!storedsecret::protect(record, sealed, error)) {
        dblog::error(kTag, QStringLiteral("protect login record fail: ") + error);
        return false;
    }
    values << sealed << region;
    return true;
}


void OstrelDb::addLocalUser(const LocalUser &user)
{
    if (!checkOpen()) {
        return;
    }
    QVariantList values{user.UserName};
    if (!userValues(user, values)) {
        return;
    }
    values << localNow() << user.LastLoginTime;
    Lock lock = connections.lock();
    run(lock, buildInsertSql(OSTREL_TB_LOCAL_LOGIN), values);
}

void OstrelDb::modifyLocalUser(const LocalUser &user)
{
    if (!checkOpen()) {
        return;
    }
    QVariantList values;
    if (!userValues(user, values)) {
        return;
    }
    values << localNow() << user.UserName;
    Lock lock = connections.lock();
    run(lock, buildUpdateSql(OSTREL_TB_LOCAL_LOGIN, {QStringLiteral("LastLoginTime")}, QStringLiteral("UserName")),
        values);
}

void OstrelDb::updateLoginTime(TableId id, const QString &name)
{
    if (!checkOpen()) {
        return;
    }
    Lock lock = connections.lock();
    run(lock,
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
            .arg(tables.at(id).name, QStringLiteral("LastLoginTime"), QStringLiteral("UserName")),
        {localNow(), name});
}

void OstrelDb::updateLocalLoginTime(const QString &name)
{
    updateLoginTime(OSTREL_TB_LOCAL_LOGIN, name);
}

void OstrelDb::updatePlatformLoginTime(const QString &name)
{
    updateLoginTime(OSTREL_TB_PLATFORM_LOGIN, name);
}

QList<QSqlRecord> OstrelDb::rowsNewestFirst(TableId id)
{
    QList<QSqlRecord> rows;
    Lock lock = connections.lock();
    const QSqlDatabase connection = connections.connection(lock);
    if (!connection.isOpen()) {
        return rows;
    }
    QSqlQuery query(connection);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2 DESC")
                        .arg(tables.at(id).name, QStringLiteral("LastLoginTime")))) {
        return rows;
    }
    while (query.next()) {
        rows.append(query.record());
    }
    return rows;
}

QList<LocalUser> OstrelDb::queryLocalUsers()
{
    QList<LocalUser> users;
    for (const QSqlRecord &row : rowsNewestFirst(OSTREL_TB_LOCAL_LOGIN)) {
        LocalUser user;
        readCommon(row, user);
        users.append(user);
    }
    return users;
}

QList<PlatformUser> OstrelDb::queryPlatformUsers()
{
    QList<PlatformUser> users;
    for (const QSqlRecord &row : rowsNewestFirst(OSTREL_TB_PLATFORM_LOGIN)) {
        PlatformUser user;
        readCommon(row, user);
        QString record;
        QString error;
        if (!storedsecret::reveal(columnText(row, "LoginRecord"), record, error)) {
            dblog::error(kTag, QStringLiteral("login record of %1 unreadable: %2").arg(user.UserName, error));
        }
        logincodec::decodeLoginRecord(record, sqlvalues::localSeconds(user.ModifyTime), user.LoginReq,
                                      user.LoginRsp);
        user.Region = logincodec::decodeRegion(columnText(row, "Region"));
        users.append(user);
    }
    return users;
}

void OstrelDb::addPlatformUser(const PlatformUser &user)
{
    if (!checkOpen()) {
        return;
    }
    const QString now = localNow();
    QVariantList values{user.UserName};
    if (!userValues(user, values)) {
        return;
    }
    values << now << user.LastLoginTime;
    if (!platformValues(user, sqlvalues::localSeconds(now), values)) {
        return;
    }
    Lock lock = connections.lock();
    run(lock, buildInsertSql(OSTREL_TB_PLATFORM_LOGIN), values);
}

void OstrelDb::modifyPlatformUser(const PlatformUser &user)
{
    if (!checkOpen()) {
        return;
    }
    const QString now = localNow();
    QVariantList values;
    if (!userValues(user, values)) {
        return;
    }
    values << now;
    if (!platformValues(user, sqlvalues::localSeconds(now), values)) {
        return;
    }
    values << user.UserName;
    Lock lock = connections.lock();
    run(lock,
        buildUpdateSql(OSTREL_TB_PLATFORM_LOGIN, {QStringLiteral("LastLoginTime")}, QStringLiteral("UserName")),
        values);
}

bool OstrelDb::isPlatformUserExist(const QString &username)
{
    if (!checkOpen()) {
        return false;
    }
    Lock lock = connections.lock();
    QSqlQuery query(connections.connection(lock));
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                            .arg(tables.at(OSTREL_TB_PLATFORM_LOGIN).name, QStringLiteral("UserName"));
    if (!query.prepare(sql)) {
        dblog::sqlFailure(kTag, query.lastError(), sql);
        return false;
    }
    query.addBindValue(username);
    if (!query.exec()) {
        dblog::sqlFailure(kTag, query.lastError(), sql);
        return false;
    }
    return query.next() && query.value(0).toInt() > 0;
}
