#include "logincodec.h"

#include <algorithm>
#include <limits>

#include "jsoncolumn.h"

namespace logincodec {

namespace {

int32_t clamp32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool encode(const LoginOthers &others, QString &out)
{
    jsoncolumn::ObjectWriter writer;
    writer.addBool("RemembAutoLogin", others.RemembAutoLogin);
    return writer.print(out);
}

LoginOthers decodeOthers(const QString &text)
{
    LoginOthers others;
    jsoncolumn::ObjectReader::parse(text).readBool("RemembAutoLogin", others.RemembAutoLogin);
    return others;
}

bool encode(const QorvLoginReq &request, const QorvLoginRsp &reply, int64_t writtenAt, QString &out)
{
    jsoncolumn::ObjectWriter writer;
    writer.addText("MD5Pwd", request.md5Pwd);
    writer.addText("CountryCode", request.countryCode);
    writer.addBool("LoggedIn", request.loggedIn);
    writer.addText("UserID", reply.userId);
    writer.addText("AccessToken", reply.accessToken);
    writer.addText("RefreshToken", reply.refreshToken);
    writer.addInt("ExpiresIn", clamp32(int64_t(reply.expiresAt) - writtenAt));
    return writer.print(out);
}

void decodeLoginRecord(const QString &text, int64_t writtenAt, QorvLoginReq &request, QorvLoginRsp &reply)
{
    request = QorvLoginReq();
    reply = QorvLoginRsp();
    const jsoncolumn::ObjectReader reader = jsoncolumn::ObjectReader::parse(text);
    reader.readText("MD5Pwd", request.md5Pwd);
    reader.readText("CountryCode", request.countryCode);
    reader.readBool("LoggedIn", request.loggedIn);
    reader.readText("UserID", reply.userId);
    reader.readText("AccessToken", reply.accessToken);
    reader.readText("RefreshToken", reply.refreshToken);
    if (reader.has("ExpiresIn")) {
        int secondsLeft = 0;
        reader.readInt("ExpiresIn", secondsLeft);
        reply.expiresAt = clamp32(writtenAt + secondsLeft);
    }
}

bool encode(const PlatformRegion &region, QString &out)
{
    jsoncolumn::ObjectWriter writer;
    writer.addInt("CountryNum", region.CountryNum);
    writer.addText("ApiGwUrl", region.ApiGwUrl);
    writer.addText("IotGwUrl", region.IotGwUrl);
    writer.addText("GlbsUrl", region.GlbsUrl);
    return writer.print(out);
}

PlatformRegion decodeRegion(const QString &text)
{
    PlatformRegion region;
    const jsoncolumn::ObjectReader reader = jsoncolumn::ObjectReader::parse(text);
    reader.readInt("CountryNum", region.CountryNum);
    reader.readText("ApiGwUrl", region.ApiGwUrl);
    reader.readText("IotGwUrl", region.IotGwUrl);
    reader.readText("GlbsUrl", region.GlbsUrl);
    return region;
}

}  // namespace logincodec
