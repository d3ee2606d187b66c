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

bool operator==(const QorvLoginReq &a, const QorvLoginReq &b)
{
    return std::tie(a.md5Pwd, a.countryCode, a.loggedIn) == std::tie(b.md5Pwd, b.countryCode, b.loggedIn);
}

bool operator==(const QorvLoginRsp &a, const QorvLoginRsp &b)
{
    return std::tie(a.userId, a.accessToken, a.refreshToken, a.expiresAt) ==
           std::tie(b.userId, b.accessToken, b.refreshToken, b.expiresAt);
}

bool operator==(const PlatformRegion &a, const PlatformRegion &b)
{
    return std::tie(a.CountryNum, a.ApiGwUrl, a.IotGwUrl, a.GlbsUrl) ==
           std::tie(b.CountryNum, b.ApiGwUrl, b.IotGwUrl, b.GlbsUrl);
}

bool operator==(const PlatformUser &a, const PlatformUser &b)
{
    return std::tie(a.UserName, a.Password, a.AutoLogin, a.Others, a.Rememb, a.ModifyTime, a.LastLoginTime,
                    a.LoginReq, a.LoginRsp, a.Region) ==
           std::tie(b.UserName, b.Password, b.AutoLogin, b.Others, b.Rememb, b.ModifyTime, b.LastLoginTime,
                    b.LoginReq, b.LoginRsp, b.Region);
}

void registerLoginRecordTypes()
{
    qRegisterMetaType<LoginOthers>("LoginOthers");
    qRegisterMetaType<LocalUser>("LocalUser");
    qRegisterMetaType<LocalUser>("LoginUser");
    qRegisterMetaType<QList<LocalUser>>("QList<LocalUser>");
    qRegisterMetaType<PlatformUser>("PlatformUser");
    qRegisterMetaType<QList<PlatformUser>>("QList<PlatformUser>");
}
