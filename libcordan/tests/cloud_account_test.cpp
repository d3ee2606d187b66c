// QorvNetSDK's cloud account against the fake cloud over HTTPS: the signed
// login and its body, the stored records, token lifetime, logout and
// refresh, region routes, refusal without a signing secret, TLS trust, and
// what never reaches the log or the cloud. Requests meet in Qt's network
// layer: no tsan label.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include "cloud/cloudtest.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/web/clouddevice.h"

namespace {

using cloudtest::CloudUnderTest;
using fake_http::RouteScript;

const char* const kMobile = "13800138000";
const char* const kEmail = "someone@example.test";
const char* const kPassword = "correct horse";

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloudtest::startCloud();
        sdk()->setAgentToken({});
        t_ = std::make_unique<CloudUnderTest>();
        cloud().addAccount(kMobile, kPassword, "user-mobile");
        cloud().addAccount(kEmail, kPassword, "user-email");
        sdk()->setHttpUrl("127.0.0.1");
        sdk()->setLoginRsp({});
        sdk()->setLoginReq({});
    }
    QorvNetSDK* sdk() { return QorvNetSDK::Instance(); }
    fake_cloud::FakeCloud& cloud() { return *t_->cloud; }
    int login(const QString& mobile = kMobile, const QString& email = {}, const QString& password = kPassword) {
        return sdk()->login(mobile, email, password, 86, "en");
    }

    std::unique_ptr<CloudUnderTest> t_;
};

TEST_F(AccountTest, LoginSendsASignedBodyOfTheRightTypes) {
    ASSERT_EQ(login(), 0);
    const auto recs = cloud().requests("login");
    ASSERT_EQ(recs.size(), 1u);
    // The fake checked every member's type, the signature and its time.
    EXPECT_TRUE(recs[0].routeRan);
    const auto& in = *recs[0].json;
    EXPECT_EQ(in["country_code"].GetString(), std::string("86"));
    EXPECT_EQ(in["login_type"].GetInt(), 4);
    EXPECT_EQ(in["login_os"].GetInt(), 8);
    EXPECT_EQ(in["login_deviceid"].GetString(), std::string("login_deviceid"));
    EXPECT_EQ(in["login_deviceinfo"].GetString(), std::string("login_deviceinfo"));
    EXPECT_EQ(in["login_lang"].GetString(), std::string("en"));
    const long long reqTime = in["req_time"].GetInt64();
    EXPECT_EQ(in["client_signkey"].GetString(), fake_cloud::FakeCloud::signature(t_->signKey, reqTime));
    const std::string md5Pwd = in["password"].GetString();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromStdString(md5Pwd)).hasMatch());
    EXPECT_EQ(md5Pwd, fake_cloud::FakeCloud::doubleMd5(kPassword));

    const QorvLoginReq req = sdk()->getLoginReq();
    EXPECT_TRUE(req.loggedIn);
    EXPECT_EQ(req.countryCode, "86");
    EXPECT_EQ(req.md5Pwd.toStdString(), md5Pwd);
    const QorvLoginRsp rsp = sdk()->getLoginRsp();
    EXPECT_EQ(rsp.userId, "user-mobile");
    const auto issued = cloud().accessTokens();
    EXPECT_NE(std::find(issued.begin(), issued.end(), rsp.accessToken.toStdString()), issued.end());
    EXPECT_FALSE(rsp.refreshToken.isEmpty());
}

TEST_F(AccountTest, EachAccountNameOnlyWhenGiven) {
    struct Row {
        const char* mobile;
        const char* email;
        bool sendsMobile, sendsEmail;
        int result;
    };
    const Row rows[] = {
        {"", kEmail, false, true, 0},
        {kMobile, "", true, false, 0},
        {kMobile, kEmail, true, true, 0},
        {"", "", false, false, 201},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mobile) + "/" + row.email);
        cloud().clearRecords();
        EXPECT_EQ(login(row.mobile, row.email), row.result);
        ASSERT_EQ(cloud().requests("login").size(), 1u);
        const auto& in = *cloud().requests("login")[0].json;
        EXPECT_EQ(in.HasMember("mobile"), row.sendsMobile);
        EXPECT_EQ(in.HasMember("email"), row.sendsEmail);
    }
}

TEST_F(AccountTest, RefusedLoginKeepsTheTokensButNotThePasswordHash) {
    ASSERT_EQ(login(), 0);
    const QorvLoginRsp before = sdk()->getLoginRsp();
    EXPECT_EQ(login(kMobile, {}, "wrong password"), 201);
    const QorvLoginRsp after = sdk()->getLoginRsp();
    EXPECT_EQ(after.accessToken, before.accessToken);
    EXPECT_EQ(after.refreshToken, before.refreshToken);
    EXPECT_EQ(after.expiresAt, before.expiresAt);
    EXPECT_EQ(sdk()->getLoginReq().md5Pwd, QString::fromLatin1(md5Hex(md5Hex("wrong password"))));
}

TEST_F(AccountTest, UnusableRepliesFailAndStoreNothing) {
    ASSERT_EQ(login(), 0);
    const QorvLoginRsp before = sdk()->getLoginRsp();
    struct Row {
        const char* name;
        fake_http::ReplyMode mode;
        int expected;
    };
    const Row rows[] = {
        {"no result", fake_http::ReplyMode::NoResult, -98},
        {"result as text", fake_http::ReplyMode::ResultAsString, -98},
        {"not json", fake_http::ReplyMode::NonJson, -98},
        {"http 500", fake_http::ReplyMode::HttpStatus, -99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RouteScript s;
        s.mode = row.mode;
        s.result = 0;
        s.body = R"({"user_id":"x","access_token":"new-a","refresh_token":"new-r","expires_in":60})";
        cloud().scriptOnce("login", s);
        cloud().scriptOnce("refreshtoken", s);
        EXPECT_EQ(login(), row.expected);
        EXPECT_EQ(sdk()->refreshToken(), row.expected);
        const QorvLoginRsp after = sdk()->getLoginRsp();
        EXPECT_EQ(after.userId, before.userId);
        EXPECT_EQ(after.accessToken, before.accessToken);
        EXPECT_EQ(after.refreshToken, before.refreshToken);
        EXPECT_EQ(after.expiresAt, before.expiresAt);
    }
}

TEST_F(AccountTest, EachSecondSignsAnew) {
    ASSERT_EQ(login(), 0);
    const qint64 first = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(cloudtest::waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > first; }, 5000));
    ASSERT_EQ(login(), 0);
    const auto recs = cloud().requests("login");
    ASSERT_EQ(recs.size(), 2u);
    const auto t0 = (*recs[0].json)["req_time"].GetInt64(), t1 = (*recs[1].json)["req_time"].GetInt64();
    EXPECT_NE(t0, t1);
    EXPECT_NE(std::string((*recs[0].json)["client_signkey"].GetString()), (*recs[1].json)["client_signkey"].GetString());
    for (const auto& r : recs)
        EXPECT_EQ((*r.json)["client_signkey"].GetString(),
                  fake_cloud::FakeCloud::signature(t_->signKey, (*r.json)["req_time"].GetInt64()));
}

TEST_F(AccountTest, TokenLifetime) {
    EXPECT_EQ(sdk()->getLoginExpiresIn(), -60);  // no login reply stored
    ASSERT_EQ(login(), 0);
    EXPECT_NEAR(sdk()->getLoginExpiresIn(), QDateTime::currentSecsSinceEpoch() + 7140, 5);
    struct Row {
        const char* name;
        const char* expiresIn;  // JSON text, empty: no member
        qint64 offset;          // from now; -1: the end of the 32-bit range
    };
    const Row rows[] = {
        {"negative", "-5", 0}, {"missing", "", 0}, {"text", "\"7200\"", 0}, {"huge", "1e15", -1}, {"zero", "0", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RouteScript s;
        std::string body = R"({"user_id":"u","access_token":"a","refresh_token":"r")";
        if (*row.expiresIn) body += std::string(R"(,"expires_in":)") + row.expiresIn;
        s.body = body + "}";
        cloud().scriptOnce("login", s);
        ASSERT_EQ(login(), 0);
        const qint64 at = sdk()->getLoginRsp().expiresAt;
        if (row.offset < 0) EXPECT_EQ(at, INT32_MAX);
        else EXPECT_NEAR(at, QDateTime::currentSecsSinceEpoch() + row.offset, 5);
    }
}

TEST_F(AccountTest, LogoutOnceThenNothingRefreshStillWorks) {
    ASSERT_EQ(login(), 0);
    const QorvLoginRsp before = sdk()->getLoginRsp();
    EXPECT_EQ(sdk()->logout(), 0);
    ASSERT_EQ(cloud().requests("logout").size(), 1u);
    EXPECT_EQ(fake_http::jsonString(cloud().requests("logout")[0].json, "access_token"),
              before.accessToken.toStdString());
    EXPECT_EQ(sdk()->logout(), -1);
    EXPECT_EQ(cloud().requests("logout").size(), 1u);

    ASSERT_TRUE(cloudtest::waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > before.expiresAt - 7200; }));
    EXPECT_EQ(sdk()->refreshToken(), 0);
    const QorvLoginRsp after = sdk()->getLoginRsp();
    EXPECT_NE(after.accessToken, before.accessToken);
    EXPECT_NE(after.refreshToken, before.refreshToken);
    EXPECT_GT(after.expiresAt, before.expiresAt);
    EXPECT_EQ(after.userId, before.userId);
    const auto& in = *cloud().requests("refreshtoken")[0].json;
    EXPECT_EQ(in["refresh_token"].GetString(), before.refreshToken.toStdString());
    EXPECT_EQ(in["user_id"].GetString(), before.userId.toStdString());
    // Still logged out: refresh does not log in again.
    EXPECT_EQ(sdk()->logout(), -1);
}

TEST_F(AccountTest, RegionRoutesFromABareHostOnly) {
    cloudtest::setSettings({{"cloud_port", "6443"}});
    cloudtest::CloudLog log;
    sdk()->setHttpUrl("api.example.test");
    EXPECT_EQ(sdk()->getDPGetUrl(), "https://api.example.test:6443/v3/iotdp/dpget");
    EXPECT_EQ(sdk()->getDPSetUrl(), "https://api.example.test:6443/v3/iotdp/dpset");
    EXPECT_NE(login(), 0);  // nothing answers there
    EXPECT_EQ(log.count("https://api.example.test:6443/v3/user/login reply error"), 1);
    for (const char* bad : {"https://api.example.test", "api.example.test:443", "api.example.test/v3", "", "a b",
                            "user@api.example.test", "api..example.test"}) {
        SCOPED_TRACE(bad);
        cloudtest::CloudLog warned;
        sdk()->setHttpUrl(bad);
        EXPECT_TRUE(sdk()->getDPGetUrl().isEmpty());
        EXPECT_TRUE(sdk()->getDPSetUrl().isEmpty());
        EXPECT_EQ(warned.count("is not a bare host name", Logger::Warning), 1);
        EXPECT_EQ(login(), -99);  // an empty route fails at the transport
    }
    sdk()->setHttpUrl("10.20.30.40");
    EXPECT_EQ(sdk()->getDPGetUrl(), "https://10.20.30.40:6443/v3/iotdp/dpget");
}

TEST_F(AccountTest, WithoutSigningSecretNothingIsSent) {
    for (const char* missing : {"cloud_sign_key", "cloud_client_id"}) {
        SCOPED_TRACE(missing);
        CloudUnderTest fresh;
        fresh.cloud->addAccount(kMobile, kPassword, "u");
        sdk()->setHttpUrl("127.0.0.1");
        cloudtest::setSettings({{missing, ""}});
        cloudtest::CloudLog log;
        EXPECT_EQ(login(), -97);
        EXPECT_EQ(sdk()->refreshToken(), -97);
        EXPECT_TRUE(fresh.cloud->requests().empty());
        EXPECT_EQ(log.count(QString("the setting %1 is empty").arg(missing), Logger::Error), 2);
    }
}

TEST_F(AccountTest, UntrustedCertificateFails) {
    cloudtest::setSettings({{"cloud_ca_file", ""}});
    EXPECT_EQ(login(), -99);
    EXPECT_TRUE(cloud().requests().empty());
}

TEST_F(AccountTest, NoSecretReachesTheLogAndNoAgentTokenTheCloud) {
    const QByteArray agentToken = QByteArray::fromStdString(cloudtest::randomHex(24));
    sdk()->setAgentToken(agentToken);
    cloudtest::CloudLog log;
    ASSERT_EQ(login(), 0);
    EXPECT_EQ(login(kMobile, {}, "wrong"), 201);
    // A refusal whose reply quotes the tokens.
    const QorvLoginRsp rsp = sdk()->getLoginRsp();
    RouteScript echo;
    echo.result = 9;
    echo.errorMsg = "token " + rsp.accessToken.toStdString();
    echo.body = R"({"access_token":")" + rsp.accessToken.toStdString() + R"(","refresh_token":")" +
                rsp.refreshToken.toStdString() + R"("})";
    cloud().scriptOnce("refreshtoken", echo);
    EXPECT_EQ(sdk()->refreshToken(), 9);
    EXPECT_EQ(sdk()->refreshToken(), 0);
    EXPECT_EQ(sdk()->logout(), 0);
    QStringList secrets = {kPassword,
                           QString::fromLatin1(md5Hex(md5Hex(kPassword))),
                           QString::fromStdString(t_->signKey),
                           rsp.accessToken,
                           rsp.refreshToken,
                           sdk()->getLoginRsp().accessToken,
                           QString::fromLatin1(agentToken)};
    for (const auto& r : cloud().requests()) {
        if (r.json && r.json->HasMember("client_signkey"))
            secrets << QString::fromStdString(fake_http::jsonString(r.json, "client_signkey"));
        EXPECT_EQ(r.headers.count("x-pellwin-token"), 0u) << r.route;
    }
    const QString leak = log.leaking(secrets);
    EXPECT_TRUE(leak.isEmpty()) << leak.toStdString();
    EXPECT_GT(log.count("(qorvsdk)"), 5);
    sdk()->setAgentToken({});
}

}  // namespace
