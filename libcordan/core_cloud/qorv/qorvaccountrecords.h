#pragma once
// The stored cloud login: the request as far as it must be kept, and the
// reply with the tokens. Value records, copied whole in and out.
#include <QString>

#include <cstdint>

struct QorvLoginReq {
    QString md5Pwd;       // MD5 hex of the MD5 hex of the password
    QString countryCode;  // calling code of the last successful login, "86"
    bool loggedIn = false;
};

struct QorvLoginRsp {
    QString userId;
    QString accessToken;
    QString refreshToken;
    int32_t expiresAt = 0;  // absolute expiry of the access token, seconds since 1970
};
