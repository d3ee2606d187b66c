#ifndef LOGINRECORDS_H
#define LOGINRECORDS_H

// The accounts of the login database.

#include <QMetaType>
#include <QString>

#include "core_cloud/qorv/qorvaccountrecords.h"

// The last saved state of the login screen's "Automatic Login" box.
struct LoginOthers {
    bool RemembAutoLogin = false;
};

// One local sign-in account (a LoginTable row). Password is always clear in
// memory; the database stores it protected.
struct LocalUser {
    QString UserName;
    QString Password;
    bool AutoLogin = false;
    LoginOthers Others;
    bool Rememb = false;        // the login screen fills the password in
    QString ModifyTime;         // "yyyy-MM-dd HH:mm:ss", local time
    QString LastLoginTime;      // the same form; empty: never signed in
};

// The country and service addresses handed to the cloud layer when a stored
// login is resumed.
struct PlatformRegion {
    int CountryNum = 0;
    QString ApiGwUrl;
    QString IotGwUrl;
    QString GlbsUrl;
};

// One cloud account (a PlatformLoginTable row): the fields of LocalUser, the
// cloud layer's login request and reply, and the region. The login record
// (request and reply) is stored protected as one JSON text.
struct PlatformUser {
    QString UserName;
    QString Password;
    bool AutoLogin = false;
    LoginOthers Others;
    bool Rememb = false;
    QString ModifyTime;
    QString LastLoginTime;
    QorvLoginReq LoginReq;
    QorvLoginRsp LoginRsp;  // expiresAt is absolute; the row keeps the seconds left
    PlatformRegion Region;
};

bool operator==(const LoginOthers &a, const LoginOthers &b);
bool operator==(const QorvLoginReq &a, const QorvLoginReq &b);
bool operator==(const QorvLoginRsp &a, const QorvLoginRsp &b);
bool operator==(const PlatformRegion &a, const PlatformRegion &b);
bool operator==(const PlatformUser &a, const PlatformUser &b);
bool operator==(const LocalUser &a, const LocalUser &b);

// Registers the records with the meta-type system, LocalUser also under its
// older name "LoginUser".
void registerLoginRecordTypes();

Q_DECLARE_METATYPE(LoginOthers)
Q_DECLARE_METATYPE(LocalUser)
Q_DECLARE_METATYPE(PlatformUser)

#endif  // LOGINRECORDS_H
