// The fake cloud's own rules, seen by a bare Beast TLS client that trusts
// only the CA the fake wrote: its certificate, the checks before any route
// (types, signature and its time, token), accounts and tokens, paging and
// the event reports.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>

#include "fake_cloud.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using fake_cloud::FakeCloud;

const char* const kClient = "client-0123456789abcdef01234567";
const char* const kKey = "sign-0123456789abcdef0123456789a";

long long now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Reply {
    int status = 0;
    fake_http::JsonDoc json;
    int result() const {
        auto r = json ? fake_http::intMember(*json, "result") : std::nullopt;
        return r ? static_cast<int>(*r) : -1;
    }
    std::string bodyString(const char* key) const {
        auto b = json->FindMember("body");
        return b == json->MemberEnd() ? "" : fake_http::stringMember(b->value, key);
    }
};

class FakeCloudTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeCloud::Config cfg;
        cfg.clientId = kClient;
        cfg.signKey = kKey;
        cloud_ = std::make_unique<FakeCloud>(cfg);
        ASSERT_TRUE(cloud_->start());
        cloud_->addAccount("13800000000", "pw", "user-1");
    }

    Reply post(const std::string& path, const std::string& body) {
        asio::io_context io;
        asio::ssl::context tls(asio::ssl::context::tls_client);
        tls.load_verify_file(cloud_->caFile());
        tls.set_verify_mode(asio::ssl::verify_peer);
        beast::ssl_stream<beast::tcp_stream> s(io, tls);
        // The certificate must name the address the client dials.
        SSL_set1_host(s.native_handle(), "127.0.0.1");
        beast::get_lowest_layer(s).connect(
            asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(cloud_->port())));
        s.handshake(asio::ssl::stream_base::client);
        http::request<http::string_body> req(http::verb::post, path, 11);
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::content_type, "application/json");
        req.body() = body;
        req.prepare_payload();
        http::write(s, req);
        beast::flat_buffer buf;
        http::response<http::string_body> res;
        http::read(s, buf, res);
        return {static_cast<int>(res.result_int()), fake_http::parseJson(res.body())};
    }

    static std::string signedMembers(long long t = now(), const std::string& key = kKey,
                                     const std::string& client = kClient) {
        return R"("client_id":")" + client + R"(","req_time":)" + std::to_string(t) + R"(,"client_signkey":")" +
               FakeCloud::signature(key, t) + "\"";
    }
    static std::string loginBody(const std::string& signedPart, const std::string& password = "pw") {
        return "{" + signedPart + R"(,"mobile":"13800000000","password":")" + FakeCloud::doubleMd5(password) +
               R"(","country_code":"86","login_type":4,"login_deviceid":"login_deviceid",)"
               R"("login_deviceinfo":"login_deviceinfo","login_lang":"en","login_os":8})";
    }

    std::unique_ptr<FakeCloud> cloud_;
};

TEST_F(FakeCloudTest, ChecksBeforeAnyRoute) {
    struct Row {
        const char* name;
        std::string body;
        int result;
    };
    const Row rows[] = {
        {"good", loginBody(signedMembers()), 0},
        {"wrong key", loginBody(signedMembers(now(), "other key")), 203},
        {"other client", loginBody(signedMembers(now(), kKey, "someone")), 203},
        {"old time", loginBody(signedMembers(now() - 400)), 204},
        {"future time", loginBody(signedMembers(now() + 400)), 204},
        {"time as text", R"({"client_id":"x","req_time":"1","client_signkey":"y"})", 102},
        {"unknown member", "{" + signedMembers() + R"(,"extra":1})", 102},
        {"missing member", "{" + signedMembers() + "}", 102},
        {"not json", "nope", 102},
        {"wrong password", loginBody(signedMembers(), "wrong"), 201},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(post("/v3/user/login", row.body).result(), row.result);
    }
    EXPECT_EQ(post("/v3/userdevice/devicestatistics", R"({"access_token":"unknown"})").result(), 202);
    EXPECT_EQ(post("/v3/nothing", "{}").status, 404);
    const auto recs = cloud_->requests("login");
    ASSERT_EQ(recs.size(), 10u);
    EXPECT_TRUE(recs[0].routeRan);
    for (size_t i = 1; i + 1 < recs.size(); ++i) EXPECT_FALSE(recs[i].routeRan) << i;
}

TEST_F(FakeCloudTest, TokensAreIssuedRefreshedAndEnded) {
    Reply login = post("/v3/user/login", loginBody(signedMembers()));
    ASSERT_EQ(login.result(), 0);
    const std::string access = login.bodyString("access_token");
    const std::string refresh = login.bodyString("refresh_token");
    EXPECT_EQ(login.bodyString("user_id"), "user-1");
    EXPECT_EQ((*login.json)["body"]["expires_in"].GetInt(), 7200);

    Reply refreshed =
        post("/v3/user/refreshtoken", "{" + signedMembers() + R"(,"refresh_token":")" + refresh + R"(","user_id":"user-1"})");
    ASSERT_EQ(refreshed.result(), 0);
    EXPECT_NE(refreshed.bodyString("access_token"), access);
    // A refresh token serves once.
    EXPECT_EQ(post("/v3/user/refreshtoken",
                   "{" + signedMembers() + R"(,"refresh_token":")" + refresh + R"(","user_id":"user-1"})")
                  .result(),
              202);
    EXPECT_EQ(post("/v3/user/logout", R"({"access_token":")" + access + R"("})").result(), 0);
    EXPECT_EQ(post("/v3/userdevice/devicestatistics", R"({"access_token":")" + access + R"("})").result(), 202);
}

TEST_F(FakeCloudTest, DevicePagesAndDataPoints) {
    std::vector<fake_cloud::Device> devices;
    for (int i = 0; i < 5; ++i) devices.push_back({"d" + std::to_string(i), "n", "m", i == 1 ? std::nullopt : std::optional<int64_t>(2)});
    cloud_->setDevices(devices);
    cloud_->failDevicePage(3, 77);
    const std::string token = post("/v3/user/login", loginBody(signedMembers())).bodyString("access_token");
    auto page = [&](int n) {
        return post("/v3/userdevice/dpdevicelist", R"({"access_token":")" + token + R"(","page":)" + std::to_string(n) +
                                                       R"(,"page_size":2,"get_sub":2,"state":0})");
    };
    Reply p2 = page(2);
    ASSERT_EQ(p2.result(), 0);
    EXPECT_EQ((*p2.json)["body"]["total"].GetInt(), 5);
    ASSERT_EQ((*p2.json)["body"]["dids"].Size(), 2u);
    EXPECT_STREQ((*p2.json)["body"]["dids"][0]["did"].GetString(), "d2");
    EXPECT_EQ(page(3).result(), 77);
    auto dp = [&](const std::string& did) {
        return post("/v3/iotdp/dpget",
                    R"({"access_token":")" + token + R"(","did":")" + did + R"(","dpid":[19],"real_time":false})");
    };
    Reply online = dp("d0");
    ASSERT_EQ(online.result(), 0);
    EXPECT_EQ((*online.json)["body"]["items"][0]["dps"][1]["val_int64"].GetInt(), 2);
    EXPECT_EQ((*dp("d1").json)["body"]["items"][0]["dps"].Size(), 1u);  // no point 19
    EXPECT_EQ((*dp("nobody").json)["body"]["items"].Size(), 0u);
}

}  // namespace

TEST_F(FakeCloudTest, EventReportsAreTypeCheckedRecordedAndScripted) {
    const std::string good = R"({"did":"D-1","slat_signkey":"$L1$ab","sdid":"","cmd":{"cmds":[{"cid":66}]}})";
    struct Row {
        const char* name;
        std::string body;
        int result;
    };
    const Row rows[] = {
        {"good", good, 0},
        {"cmd as text", R"({"did":"D-1","slat_signkey":"s","sdid":"","cmd":"x"})", 102},
        {"no sdid", R"({"did":"D-1","slat_signkey":"s","cmd":{}})", 102},
        {"did as number", R"({"did":1,"slat_signkey":"s","sdid":"","cmd":{}})", 102},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(post("/v3/mqiotpublic/ioteventput", row.body).result(), row.result);
    }
    fake_cloud::RouteScript failing;
    failing.mode = fake_http::ReplyMode::HttpStatus;
    failing.httpStatus = 500;
    failing.result = 1;
    cloud_->scriptOnce("ioteventput", failing);
    const Reply scripted = post("/v3/mqiotpublic/ioteventput", good);
    EXPECT_EQ(scripted.status, 500);
    EXPECT_EQ(scripted.result(), 1);
    EXPECT_EQ(post("/v3/mqiotpublic/ioteventput", good).status, 200);

    const auto recs = cloud_->requests("ioteventput");
    ASSERT_EQ(recs.size(), 6u);
    EXPECT_EQ(recs[0].body, good);
    EXPECT_TRUE(recs[0].routeRan);
    EXPECT_FALSE(recs[1].routeRan);
}

namespace {

int codeOf(const fake_http::JsonDoc& json) {
    auto c = json ? fake_http::intMember(*json, "code") : std::nullopt;
    return c ? static_cast<int>(*c) : -1;
}

TEST_F(FakeCloudTest, AccountCheckAnswersItsOwnShapeAndIsScripted) {
    const std::string good =
        R"({"country_code":"86","user_id":0,"mobile":"","email":"","password":"pw","client_id":"","uid":"user-1"})";
    const Reply ok = post("/v3/authuser/authuser", good);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(codeOf(ok.json), 0);
    EXPECT_EQ(ok.result(), -1) << "no envelope";
    EXPECT_EQ(codeOf(post("/v3/authuser/authuser",
                          R"({"password":"other","uid":"user-1"})").json), 201);
    EXPECT_EQ(codeOf(post("/v3/authuser/authuser", R"({"password":"pw","uid":"user-9"})").json), 201);

    fake_cloud::RouteScript status;
    status.mode = fake_cloud::ReplyMode::HttpStatus;
    status.httpStatus = 503;
    status.result = 0;
    cloud_->scriptOnce("authuser", status);
    const Reply scripted = post("/v3/authuser/authuser", good);
    EXPECT_EQ(scripted.status, 503);
    EXPECT_EQ(codeOf(scripted.json), 0);
    fake_cloud::RouteScript html;
    html.mode = fake_cloud::ReplyMode::NonJson;
    html.raw = "<html></html>";
    cloud_->scriptOnce("authuser", html);
    EXPECT_EQ(post("/v3/authuser/authuser", good).json, nullptr);

    auto recs = cloud_->requests("authuser");
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(recs[0].body, good) << "the raw body in its key order";
    EXPECT_EQ(recs[0].headers["content-type"], "application/json");
}

}  // namespace
