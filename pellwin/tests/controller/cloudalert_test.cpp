// Playback by alert: requests over a real qerpc connection on 127.0.0.1,
// the alert's container in the fake object storage over https, the
// thumbnail and recording fetched into a cache folder of the test's own,
// and the client end of a real WebSocket reading what the user was sent.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "cloud_container.h"
#include "cloudaccess/cloudaccess.h"
#include "common/global/conf.h"
#include "common/global/valuectx.h"
#include "common/global/wsutil.h"
#include "common/global/wswriter.h"
#include "controller/apicontroller.h"
#include "controller/cloudalert.h"
#include "controller/cloudpaths.h"
#include "controller/cloudplay.h"
#include "controller/postcall.h"
#include "controller_server.h"
#include "fake_object_storage/object_storage.h"
#include "oss/core/settings.h"
#include "oss/storage_fixture.h"
#include "support/session_tables.h"
#include "support/test_pki.h"
#include "support/websocket_pair.h"
#include "testsupport/wait.h"

namespace pellwin::controller {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kId = "AKIDalertplay01";
constexpr const char* kSecret = "alert-play-key-secret";
constexpr const char* kToken = "alert-play-session-token";
constexpr const char* kObjectKey = "D-cam-a/2024-1-5/1704448800.qorv";
constexpr const char* kUrl = "https://bkt.oss-cn-x.aliyuncs.com/D-cam-a/2024-1-5/1704448800.qorv";
constexpr const char* kPrefix = "http://img.test:8080/cloud";
constexpr int64_t kAlertTime = 1704448800123;
const std::string kDecKey(32, 'e');

size_t ThreadCount() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

struct CloudAlert : ControllerServer {
    fake_object_storage::FakeObjectStorage storage;
    fs::path root;
    std::string payload;
    global::SessionInfoPtr session;
    std::unique_ptr<testsupport::WebSocketPair> pair;
    std::shared_ptr<global::QueuedWebsocket> ws;
    uint64_t endedBefore = 0;
    global::PrivateConfig savedConf;

    void SetUp() override {
        ControllerServer::SetUp();
        if (HasFatalFailure()) return;
        fake_object_storage::Options o;
        o.accessId = kId;
        o.secret = kSecret;
        o.token = kToken;
        o.tls = oss::testing::StorageTls();
        ASSERT_TRUE(storage.start(o));
        oss::core::StorageSettings s;
        s.http.caFile = testsupport::Pki().caCert;
        const std::string at = "127.0.0.1:" + std::to_string(storage.port());
        s.http.resolve = {{"*.oss.test", at}, {"*.oss-public.test", at}};
        oss::core::SetStorageSettings(s);

        root = fs::temp_directory_path() / ("cloudalert-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "cache");
        savedConf = global::PrivateConf;
        global::PrivateConf.CloudConfig.CacheDir = (root / "cache").string();
        global::PrivateConf.CloudConfig.ImageUrlPrefix = kPrefix;
        global::PrivateConf.CloudDownPath = (root / "down").string();
        if (const char* stub = std::getenv("TQ_CLOUD_STUB")) global::PrivateConf.CloudConvTool = stub;

        payload = testsupport::Container({{1, 0, 0}, {0, 0, 10}, {1, 0, 40}, {1, 1, 0}, {1, 1, 40}}, kDecKey);
        storage.putObject("bkt", kObjectKey, payload);

        endedBefore = CloudPlaysEnded();
        session = testsupport::AddSession("ca-user", "ca-s1");
        testsupport::AddConn(session, "cam-a");
        pair = std::make_unique<testsupport::WebSocketPair>();
        ws = global::QueuedWebsocket::Make(pair->TakeServerSocket(), {});
        pair->RunIo();
        session->SetWebsocketConn(ws);
        SetCloudPlaySleep([](int64_t) {});
    }
    void TearDown() override {
        SetCloudPlaySleep({});
        if (session) session->SetWebsocketConn(nullptr);
        ws.reset();
        pair.reset();
        global::ConnectionCache.Remove(global::ConnKey("ca-user", "cam-a"));
        global::SessionCache.Remove("ca-s1");
        storage.stop();
        oss::core::SetStorageSettings(oss::core::StorageSettings());
        global::PrivateConf = savedConf;
        fs::remove_all(root);
        ControllerServer::TearDown();
    }

    static PlayCloudByAlert::Req Req(int32_t action, int32_t format = 1) {
        PlayCloudByAlert::Req r;
        r.set_session_id("ca-s1");
        r.set_did("cam-a");
        auto* oss = r.mutable_oss();
        oss->set_endpoint("oss.test");
        oss->set_access_keyid(kId);
        oss->set_access_keysecret(kSecret);
        oss->set_security_token(kToken);
        oss->set_bucket("bkt");
        oss->set_dec_key(kDecKey);
        auto* a = r.mutable_alert();
        a->set_cs_state(1);
        a->set_cid(3);
        a->set_timestamp(kAlertTime);
        for (int64_t v : {7, 0, 0, 1, 1704448800}) a->add_pint(v);
        a->add_pstr(kUrl);
        r.set_action(action);
        r.set_paly_format(format);
        return r;
    }
    PlayCloudByAlert::Req Alert(int32_t action, int32_t format = 1) const {
        auto r = Req(action, format);
        r.mutable_alert()->set_clouds_size(static_cast<int32_t>(payload.size()));
        r.mutable_alert()->set_img_length(9);  // "thumbnail"
        return r;
    }

    struct Answer {
        uint64_t code = ~uint64_t(0);
        PlayCloudByAlert::Resp resp;
    };
    // The answer, once the handler has ended: its end-of-call line comes
    // after everything it runs past the reply.
    Answer Ask(const PlayCloudByAlert::Req& req) {
        const int done = logs.Count(", pprof.");
        Answer out;
        auto r = PlayCloudByAlert::Module::Call(*client, PlayCloudByAlert::kCmdID, pellwin::Context::Background(), req);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
        if (!r.ok() || !r.value().packet) return out;
        out.code = r.value().packet->Code;
        if (r.value().resp) out.resp = *r.value().resp;
        EXPECT_TRUE(logs.WaitFor(", pprof.", 30s, done + 1));
        return out;
    }

    std::string CachedJpg() const {
        return (root / "cache").string() + "/D-cam-a/" + cloudaccess::CloudAccess::GetYMD(1704448800) +
               "/1704448800.jpg";
    }
    size_t Fetches() const { return storage.records().size(); }

    // What the client got, up to a marker sent after the work on the same
    // ordered path.
    std::vector<std::string> Received() {
        EXPECT_TRUE(
            global::WebsocketWriteMsg("marker", ws, {{"method", std::string("marker")}}, session->WebsocketLock).ok());
        std::vector<std::string> all;
        EXPECT_TRUE(ostrel::testsupport::waitUntil(
            [&] {
                all = pair->Messages();
                return !all.empty() && all.back().find("\"marker\"") != std::string::npos;
            },
            30000));
        if (!all.empty()) all.pop_back();
        return all;
    }
};

TEST_F(CloudAlert, ActionTenAnswersTheThumbnailAddressAndFetchesOnce) {
    const size_t before = Fetches();
    const auto a = Ask(Alert(10));
    ASSERT_EQ(a.code, 0u);
    EXPECT_EQ(a.resp.did(), "cam-a");
    const std::string path = CachedJpg();
    // The path less the cache folder starts with "/": two slashes.
    EXPECT_EQ(a.resp.imgurl(), std::string(kPrefix) + "/" + path.substr((root / "cache").string().size()));
    EXPECT_NE(a.resp.imgurl().find("cloud//D-cam-a/"), std::string::npos) << a.resp.imgurl();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Fetches(), before + 1);
    EXPECT_EQ(logs.Count("playCloudByAlert starting..."), 1);
    EXPECT_TRUE(logs.Has("PlayCloudByAlert, Action=10.", "debug"));

    // Again: from the cache, no request to the storage.
    const auto again = Ask(Alert(10));
    EXPECT_EQ(again.resp.imgurl(), a.resp.imgurl());
    EXPECT_EQ(Fetches(), before + 1);
}

TEST_F(CloudAlert, ActionZeroSendsTheAddressToTheUsersWebSocket) {
    const auto a = Ask(Alert(0));
    ASSERT_EQ(a.code, 0u);
    EXPECT_EQ(a.resp.imgurl(), "");
    const auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    rapidjson::Document d;
    d.Parse(got[0].c_str());
    ASSERT_TRUE(d.IsObject()) << got[0];
    EXPECT_STREQ(d["method"].GetString(), "PlayCloudByAlert");
    ASSERT_TRUE(d["body"].IsObject());
    EXPECT_STREQ(d["body"]["did"].GetString(), "cam-a");
    EXPECT_EQ(std::string(d["body"]["image_url"].GetString()),
              std::string(kPrefix) + "/" + CachedJpg().substr((root / "cache").string().size()));
    EXPECT_EQ(logs.Count("playCloudByAlert starting..."), 1);
}

TEST_F(CloudAlert, ActionZeroWithoutAWebSocketOnlyWarns) {
    session->SetWebsocketConn(nullptr);
    ASSERT_EQ(Ask(Alert(0)).code, 0u);
    EXPECT_TRUE(logs.Has("global.GetSessionInfoByUserAdv(ca-user), not find session.", "warn"));
    session->SetWebsocketConn(ws);
    EXPECT_TRUE(Received().empty());
}

TEST_F(CloudAlert, ActionOnePlaysTheRecordingBack) {
    ASSERT_EQ(Ask(Alert(1)).code, 0u);
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return CloudPlaysEnded() > endedBefore; }, 30000));
    const auto got = Received();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_NE(got[0].find("\"CloudFileFormatCB\""), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"file_id\":" + std::to_string(kAlertTime)), std::string::npos) << got[0];
    for (size_t i = 1; i < got.size(); ++i) {
        rapidjson::Document d;
        d.Parse(got[i].c_str());
        ASSERT_TRUE(d.IsObject());
        EXPECT_STREQ(d["method"].GetString(), "AudioVideoCallback");
        EXPECT_EQ(d["body"]["file_id"].GetInt64(), kAlertTime);
        EXPECT_EQ(d["body"]["source"].GetInt(), 3);
    }
    EXPECT_TRUE(logs.Has("oss down file: "));
}

TEST_F(CloudAlert, ActionOneWithFormatZeroConverts) {
    if (!std::getenv("TQ_CLOUD_STUB")) GTEST_SKIP() << "no converter stand-in";
    ASSERT_EQ(Ask(Alert(1, 0)).code, 0u);
    // The conversion runs on the request's task: done when it answered.
    EXPECT_TRUE(logs.Has("convert to mp4 ok, did: cam-a , fileId: " + std::to_string(kAlertTime)));
    const fs::path day(GetCloudDownPath());
    EXPECT_TRUE(fs::exists(day / "cam-a" / ("cam-a_" + std::to_string(kAlertTime) + ".mp4")));
    EXPECT_TRUE(Received().empty());
}

TEST_F(CloudAlert, OtherActionsAreAcceptedAndLeftAlone) {
    const size_t before = Fetches();
    for (int32_t action : {5, -1}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(Ask(Alert(action)).code, 0u);
        EXPECT_TRUE(logs.Has("not support req.Action: " + std::to_string(action) + ".", "warn"));
    }
    EXPECT_EQ(logs.Count("playCloudByAlert starting..."), 2);
    // Above 10: nothing runs after the pre-check.
    EXPECT_EQ(Ask(Alert(11)).code, 0u);
    EXPECT_EQ(logs.Count("playCloudByAlert starting..."), 2);
    EXPECT_EQ(Fetches(), before);
    EXPECT_TRUE(Received().empty());
}

TEST_F(CloudAlert, StorageSettingsThatCannotBeUsedEndTheCall) {
    struct Case {
        const char* name;
        std::function<void(PlayCloudByAlert::Req&)> edit;
        const char* line;
    } cases[] = {
        {"a second configuration with provider 0 and a key id",
         [](auto& r) {
             r.mutable_cos()->set_access_keyid("other-id");
             r.mutable_cos()->set_endpoint("https://cos.test");
         },
         "oc.GoOssConfig(), 不支持的conf.ProviderType: 0."},
        {"an unknown provider", [](auto& r) { r.mutable_oss()->set_provider_type(2); },
         "oc.GoOssConfig(), 不支持的conf.ProviderType: 2."},
        {"a did no cache path may take", [](auto& r) { r.set_did(".."); },
         "oc.GoOssConfig(), did: .., not a valid device id."},
    };
    const size_t before = Fetches();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto req = Alert(10);
        c.edit(req);
        const auto a = Ask(req);
        EXPECT_EQ(a.code, 0u);
        EXPECT_EQ(a.resp.imgurl(), "");
        EXPECT_TRUE(logs.Has(c.line, "error"));
    }
    EXPECT_EQ(Fetches(), before);
    // Provider 0 of the first configuration is provider 1; a second one
    // without a key id is not used.
    auto req = Alert(10);
    req.mutable_cos()->set_provider_type(0);
    EXPECT_NE(Ask(req).resp.imgurl(), "");
}

// Inside the provider's network the public endpoint of the first settings
// is swapped for the internal one; the second settings keep theirs.
TEST_F(CloudAlert, TheInternalEndpointReplacesThePublicOne) {
    global::PrivateConf.OssPublicEndpoint = "oss-public.test";
    global::PrivateConf.OssInternalEndpoint = "oss.test";
    auto req = Alert(10);
    req.mutable_oss()->set_endpoint("oss-public.test");
    // Outside: the public name, which the storage refuses as a host of another.
    EXPECT_EQ(Ask(req).resp.imgurl(), "");
    EXPECT_TRUE(logs.Has("oc.GoAlertFileGetImage(req.Alert), ", "error"));
    global::PrivateConf.CloudConfig.CloudsInternal = true;
    EXPECT_NE(Ask(req).resp.imgurl(), "");
    // No names set: nothing is swapped.
    global::PrivateConf.OssInternalEndpoint.clear();
    fs::remove_all(root / "cache");
    EXPECT_EQ(Ask(req).resp.imgurl(), "");
}

TEST_F(CloudAlert, AlertsThatNameNothingFetchableAreLoggedAndWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(PlayCloudByAlert::Req&)> edit;
        const char* line;
    } cases[] = {
        {"short pint", [](auto& r) { r.mutable_alert()->mutable_pint()->Truncate(3); }, "数值个数不合法"},
        {"no url", [](auto& r) { r.mutable_alert()->set_pstr(0, ""); }, "Pstr[0]: is nil"},
        {"not a storage url", [](auto& r) { r.mutable_alert()->set_pstr(0, "not a url"); }, "不支持的Provider"},
        {"size 0", [](auto& r) { r.mutable_alert()->set_clouds_size(0); }, "CloudsSize: is zero"},
        {"size below the thumbnail", [](auto& r) { r.mutable_alert()->set_clouds_size(5); }, "数值不合法"},
    };
    const size_t before = Fetches();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t action : {10, 1}) {
            auto req = Alert(action);
            c.edit(req);
            const auto a = Ask(req);
            EXPECT_EQ(a.code, 0u);
            EXPECT_EQ(a.resp.imgurl(), "");
        }
        EXPECT_EQ(logs.Count(c.line, "error"), 2) << c.line;
    }
    EXPECT_EQ(Fetches(), before);
    EXPECT_FALSE(fs::exists(CachedJpg()));
    EXPECT_TRUE(Received().empty());
}

TEST_F(CloudAlert, PreCheckRefusalsRunNothing) {
    auto req = Alert(10);
    req.mutable_alert()->set_cs_state(12);
    req.set_action(1);
    EXPECT_EQ(Ask(req).code, 104u);
    req = Alert(10);
    req.set_session_id("ca-none");
    EXPECT_EQ(Ask(req).code, 120u);
    // State 12 still allows the thumbnail.
    req = Alert(10);
    req.mutable_alert()->set_cs_state(12);
    EXPECT_NE(Ask(req).resp.imgurl(), "");
    EXPECT_EQ(logs.Count("playCloudByAlert starting..."), 1);
}

// The HTTP and gRPC faces run the after-step before they answer, with the
// reply they are about to send.
TEST_F(CloudAlert, TheSharedAfterStepFillsTheReplyOfTheOtherFaces) {
    for (uint8_t face : {1, 3}) {
        SCOPED_TRACE(int(face));
        auto ctx = qorvtx::Context::Background();
        auto v = std::make_shared<global::CtxValue>();
        v->ReqType = face;
        global::SetCtxValue(ctx, v);
        const auto req = Alert(10);
        auto [code, err] = PreCall(PreKind::Alert, ctx, req);
        ASSERT_FALSE(err) << err->text();
        PlayCloudByAlert::Resp resp;
        PostCall(PostKind::AlertPlay, ctx, req, &resp, code);
        EXPECT_EQ(resp.did(), "cam-a");
        EXPECT_EQ(resp.imgurl(), std::string(kPrefix) + "/" + CachedJpg().substr((root / "cache").string().size()));

        PlayCloudByAlert::Resp refused;
        PostCall(PostKind::AlertPlay, ctx, req, &refused, 104);
        EXPECT_EQ(refused.did(), "");
        PostCall(PostKind::AlertPlay, ctx, req, nullptr, 104);
    }
}

TEST_F(CloudAlert, NoSecretReachesTheLog) {
    ASSERT_EQ(Ask(Alert(10)).code, 0u);
    ASSERT_EQ(Ask(Alert(1)).code, 0u);
    auto req = Alert(10);
    req.mutable_oss()->set_bucket("");
    EXPECT_EQ(Ask(req).code, 104u);
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return CloudPlaysEnded() > endedBefore; }, 30000));
    (void)Received();
    for (const auto& line : logs.RawLines())
        for (const std::string& secret : {std::string(kSecret), std::string(kToken), kDecKey})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_TRUE(logs.Has("playCloudByAlert starting..."));
}

TEST_F(CloudAlert, ManyRequestsLeaveNoThreadBehind) {
    ASSERT_EQ(Ask(Alert(10)).code, 0u);  // the cache is warm, the first client made
    const size_t threads = ThreadCount();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(Ask(Alert(i % 2 ? 10 : 0)).code, 0u);
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return ThreadCount() <= threads; }, 30000))
        << ThreadCount() << " threads, " << threads << " before";
    EXPECT_EQ(Received().size(), 25u);
}

}  // namespace
}  // namespace pellwin::controller
