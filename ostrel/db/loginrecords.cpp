#include "loginrecords.h"

#include <QList>

#include <tuple>

bool operator==(const LoginOthers &a, const LoginOthers &b)
{
    return a.RemembAutoLogin == b.RemembAutoLogin;
}

bool operator==(const LocalUser &a, const LocalUser &b)
{
    return std::tie(a.UserName, a.Password, a.AutoLogin, a.Others, a.Rememb, a.ModifyTime, a.LastLoginTime) ==
           std::tie(b.UserName, b.Password, b.AutoLogin, b.Others, b.Rememb, b.ModifyTime, b.LastLoginTime);
}

void registerLoginRecordTypes()
{
    qRegisterMetaType<LoginOthers>("LoginOthers");
    qRegisterMetaType<LocalUser>("LocalUser");
    qRegisterMetaType<LocalUser>("LoginUser");
    qRegisterMetaType<QList<LocalUser>>("QList<LocalUser>");
}
