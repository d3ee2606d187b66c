// The login database's JSON columns: key order and forms, the token expiry
// kept as seconds left, and texts of other forms read as defaults.

#include <gtest/gtest.h>

#include <limits>

#include "db/logincodec.h"
#include "support/qtprinters.h"

namespace {

// Passed as both write time and read time, so each expected expiry is this number plus or minus
// the stored seconds.
constexpr int64_t kWrittenAt = 1709280000;  // 2024-03-01 08:00:00 UTC

}  // namespace

// ExpiresIn is a duration while expiresAt is an instant. Encoding subtracts the write time and
// decoding adds the row's time back: 1709287200 goes out as 7200 and returns as 1709287200 when
// both calls get the same instant.
TEST(LoginCodec, LoginRecordKeepsSecondsLeft)
{
    QorvLoginReq request{QStringLiteral("md5"), QStringLiteral("86"), true};
    QorvLoginRsp reply{QStringLiteral("u1"), QStringLiteral("at"), QStringLiteral("rt"), int32_t(kWrittenAt + 7200)};
    QString text;
    ASSERT_TRUE(logincodec::encode(request, reply, kWrittenAt, text));
    // The whole text is compared, so key order, key spelling and the absence of spaces are part of
    // the stored format.
    EXPECT_EQ(text, QStringLiteral(R"({"MD5Pwd":"md5","CountryCode":"86","LoggedIn":true,"UserID":"u1",)"
                                   R"("AccessToken":"at","RefreshToken":"rt","ExpiresIn":7200})"));

    struct Row {
        const char *text;
        int64_t readAt;  // the row's ModifyTime
        int32_t expiresAt;
    };
    // A fraction is dropped, so 7200.9 counts as 7200. 1709280000 + 2147483647 is 3856763647,
    // above the int32_t range, and stops at 2147483647. A string counts as zero seconds left and
    // gives the row's own time, while a missing key gives 0.
    const Row rows[] = {
        {R"({"ExpiresIn":7200})", kWrittenAt, int32_t(kWrittenAt + 7200)},
        {R"({"ExpiresIn":-60})", kWrittenAt, int32_t(kWrittenAt - 60)},  // had expired when written
        {R"({"ExpiresIn":7200.9})", kWrittenAt, int32_t(kWrittenAt + 7200)},
        {R"({"ExpiresIn":2147483647})", kWrittenAt, std::numeric_limits<int32_t>::max()},
        {R"({"ExpiresIn":"7200"})", kWrittenAt, int32_t(kWrittenAt)},
        {R"({"UserID":"u1"})", kWrittenAt, 0},  // no expiry stored
        {R"({"ExpiresIn":7200})", 0, 7200},     // no usable ModifyTime: long expired
    };
    for (const Row &row : rows) {
        QorvLoginReq readRequest;
        QorvLoginRsp readReply;
        logincodec::decodeLoginRecord(QString::fromLatin1(row.text), row.readAt, readRequest, readReply);
        EXPECT_EQ(readReply.expiresAt, row.expiresAt) << row.text;
    }

    QorvLoginReq readRequest;
    QorvLoginRsp readReply;
    logincodec::decodeLoginRecord(text, kWrittenAt, readRequest, readReply);
    EXPECT_EQ(readRequest, request);
    EXPECT_EQ(readReply, reply);
}

TEST(LoginCodec, OtherFormsReadAsDefaults)
{
    const char *texts[] = {"", "null", "[1]", "{\"MD5Pwd\":", "\"x\"", "{\"MD5Pwd\":5,\"LoggedIn\":1,\"UserID\":null}"};
    for (const char *text : texts) {
        // Both structs start filled, so the decoder must reset what it cannot read instead of
        // leaving old values behind.
        QorvLoginReq request{QStringLiteral("old"), QStringLiteral("1"), true};
        QorvLoginRsp reply{QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old"), 5};
        logincodec::decodeLoginRecord(QString::fromLatin1(text), kWrittenAt, request, reply);
        EXPECT_EQ(request, QorvLoginReq()) << text;
        EXPECT_EQ(reply, QorvLoginRsp()) << text;
        EXPECT_EQ(logincodec::decodeRegion(QString::fromLatin1(text)), PlatformRegion()) << text;
    }
}

TEST(LoginCodec, Region)
{
    const PlatformRegion region{1, QStringLiteral("api.example.net"), QStringLiteral("wss://iot"),
                                QStringLiteral("https://glbs/\u00e9")};
    QString text;
    ASSERT_TRUE(logincodec::encode(region, text));
    // The accented letter is stored as itself. Its part of the text is an ordinary literal because
    // a raw one would keep the escape as six characters.
    EXPECT_EQ(text, QStringLiteral(R"({"CountryNum":1,"ApiGwUrl":"api.example.net","IotGwUrl":"wss://iot",)"
                                   "\"GlbsUrl\":\"https://glbs/\u00e9\"}"));
    EXPECT_EQ(logincodec::decodeRegion(text), region);
    // Keys match in any letter case, 44.7 loses its fraction, and the absent URLs come back empty.
    EXPECT_EQ(logincodec::decodeRegion(QStringLiteral(R"({"countrynum":44.7,"GLBSURL":"g"})")),
              (PlatformRegion{44, QString(), QString(), QStringLiteral("g")}));
}
