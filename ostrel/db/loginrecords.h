#ifndef LOGINRECORDS_H
#define LOGINRECORDS_H

// The accounts of the login database.

#include <QMetaType>
#include <QString>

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

bool operator==(const LoginOthers &a, const LoginOthers &b);
bool operator==(const LocalUser &a, const LocalUser &b);

// Registers the records with the meta-type system, LocalUser also under its
// older name "LoginUser".
void registerLoginRecordTypes();

Q_DECLARE_METATYPE(LoginOthers)
Q_DECLARE_METATYPE(LocalUser)

#endif  // LOGINRECORDS_H
