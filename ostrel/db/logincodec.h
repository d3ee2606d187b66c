#ifndef LOGINCODEC_H
#define LOGINCODEC_H

// The JSON columns of the login database, by the rules of jsoncolumn.h. A
// decoder starts from the record's defaults: a text that does not parse
// leaves the whole part at them.

#include <QString>

#include <cstdint>

#include "loginrecords.h"

namespace logincodec {

// {"RemembAutoLogin":<bool>}; false when printing failed.
bool encode(const LoginOthers &others, QString &out);
LoginOthers decodeOthers(const QString &text);

// The login record: "MD5Pwd", "CountryCode", "LoggedIn", "UserID",
// "AccessToken", "RefreshToken", "ExpiresIn". The reply's absolute expiry is
// kept as the seconds left at writtenAt (seconds since 1970, the row's
// ModifyTime), so a negative value is a token that had expired by then; the
// decoder adds them back to the same instant. Both clamp to 32 bits.
bool encode(const QorvLoginReq &request, const QorvLoginRsp &reply, int64_t writtenAt, QString &out);
void decodeLoginRecord(const QString &text, int64_t writtenAt, QorvLoginReq &request, QorvLoginRsp &reply);

// {"CountryNum":<int>,"ApiGwUrl":..,"IotGwUrl":..,"GlbsUrl":..}
bool encode(const PlatformRegion &region, QString &out);
PlatformRegion decodeRegion(const QString &text);

}  // namespace logincodec

#endif  // LOGINCODEC_H
