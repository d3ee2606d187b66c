// Cloud-file playback through the HTTP route: the reply {} comes back first,
// then the playback reaches the session's WebSocket ("CloudFileFormatCB",
// then the file's frames with "source" 3, in order); a refused request
// starts nothing. Containers are made by the container writer.
#include <openssl/evp.h>
#include <rapidjson/document.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "common/global/conf.h"
#include "common/global/wsutil.h"
#include "common/global/wswriter.h"
#include "controller/cloud_container.h"
#include "controller/cloudplay.h"
#include "fake_object_storage/object_storage.h"
#include "httpc_fixture.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"
#include "oss/core/settings.h"
#include "support/gate.h"
#include "support/session_tables.h"
#include "support/tls_storage.h"
#include "support/websocket_pair.h"

namespace pellwin::httpc_test {
namespace {

// Gives each test a session whose WebSocket is one end of a local pair, and settles every test by
// counting. play() raises `accepted` for each request answered with 0, and the global count of
// ended playbacks, less its value at SetUp, must reach that number before anything is judged or
// torn down. The pause hook decides whether a playback runs through without waiting or stands
// still at the gate.
class CloudPlayback : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        // The count runs on across tests, so only its growth from here on is this test's.
        endedBefore = controller::CloudPlaysEnded();
        session = testsupport::AddSession("cpb-user", "cpb-s");
        testsupport::AddConn(session, "cam-p");
        pair = std::make_unique<testsupport::WebSocketPair>();
        ws = global::QueuedWebsocket::Make(pair->TakeServerSocket(), {});
        pair->RunIo();
        session->SetWebsocketConn(ws);
        // The requested pause is ignored, so playbacks run without their real-time delays. The
        // hook holds `this`, and TearDown has to take it out while the fixture still exists.
        controller::SetCloudPlaySleep([this](int64_t) {
            if (hold.load()) release.Wait();
        });
    }
    void TearDown() override {
        // The gate opens before the wait: a test that stopped early with a playback still held
        // would otherwise sit out the 30 seconds and fail a second time.
        release.Open();
        EXPECT_TRUE(ostrel::testsupport::waitUntil(
            [&] { return controller::CloudPlaysEnded() - endedBefore >= accepted; }, 30000));
        // Only now, with each accepted playback ended, may the hook and the socket go, as a
        // running one could still use them.
        controller::SetCloudPlaySleep({});
        session->SetWebsocketConn(nullptr);
        ws.reset();
        pair.reset();
        // The cache is global, so this test's connection is taken out by its key.
        global::ConnectionCache.Remove(global::ConnKey("cpb-user", "cam-p"));
        AgentTest::TearDown();
    }

    Envelope play(Client& c, const std::string& sid, const std::string& container) {
        const Envelope e = c.Command(
            "PlayCloudFile", Sprintf(R"({"session_id":"%s","did":"cam-p","file_id":77,"payload":"%s","paly_format":1})",
                                     sid, base64(container)));
        // A refused request has no playback to end. Counting it would leave the waits in
        // received() and TearDown short by one for good.
        if (e.result == 0) ++accepted;
        return e;
    }
    static std::string base64(const std::string& s) {
        // Four characters for each started group of three bytes, plus one for the NUL that
        // EVP_EncodeBlock writes. For 4 bytes that is 4 * 2 + 1 = 9; the call returns 8, and the
        // resize below drops the NUL.
        std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
        out.resize(static_cast<size_t>(n));
        return out;
    }

    // What the socket got, once the playbacks ended and a marker written
    // after them on the same ordered path arrived.
    std::vector<std::string> received() {
        EXPECT_TRUE(ostrel::testsupport::waitUntil(
            [&] { return controller::CloudPlaysEnded() - endedBefore >= accepted; }, 30000));
        EXPECT_TRUE(
            global::WebsocketWriteMsg("marker", ws, {{"method", std::string("marker")}}, session->WebsocketLock).ok());
        std::vector<std::string> all;
        // Messages() is read afresh on each poll. Since the path keeps its order, a marker in last
        // place means that everything written before it is in the list.
        EXPECT_TRUE(ostrel::testsupport::waitUntil([&] {
            all = pair->Messages();
            return !all.empty() && all.back().find("\"marker\"") != std::string::npos;
        }));
        // The marker goes, so callers count only what the agent sent.
        all.pop_back();
        return all;
    }

    global::SessionInfoPtr session;
    std::unique_ptr<testsupport::WebSocketPair> pair;
    std::shared_ptr<global::QueuedWebsocket> ws;
    uint64_t endedBefore = 0, accepted = 0;
    // Atomic because the test sets it while a playback may be reading it in the pause hook.
    std::atomic<bool> hold{false};
    testsupport::Gate release;
};

TEST_F(CloudPlayback, TheReplyComesFirstThenTheFramesOnTheSocket) {
    std::vector<testsupport::CloudFrame> frames;
    // Six frames 40 ms apart, at 0 to 200 ms.
    for (int i = 0; i < 6; ++i) frames.push_back({1, 0, static_cast<uint32_t>(40 * i)});
    Client c(agent());
    const Envelope e = play(c, "cpb-s", testsupport::Container(frames));
    EXPECT_EQ(e.result, 0u) << e.errorMsg;
    EXPECT_EQ(e.body, "{}");

    const auto got = received();
    // One message more than there are frames, for the format that leads them.
    ASSERT_EQ(got.size(), frames.size() + 1);
    rapidjson::Document format;
    format.Parse(got[0].c_str());
    ASSERT_TRUE(format.IsObject());
    EXPECT_STREQ(format["method"].GetString(), "CloudFileFormatCB");
    EXPECT_EQ(format["body"]["file_id"].GetInt64(), 77);
    // Message i carries frame i - 1, since the format took index 0. Message 3, for instance, has
    // av_seq 3 and the time kStart + 80, from frames[2].
    for (size_t i = 1; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        rapidjson::Document d;
        d.Parse(got[i].c_str());
        ASSERT_TRUE(d.IsObject());
        EXPECT_STREQ(d["method"].GetString(), "AudioVideoCallback");
        EXPECT_EQ(d["body"]["source"].GetInt64(), 3);
        EXPECT_EQ(d["body"]["av_seq"].GetInt64(), static_cast<int64_t>(i));
        EXPECT_EQ(d["body"]["timestamp"].GetInt64(), testsupport::kStart + frames[i - 1].timems);
    }
}

TEST_F(CloudPlayback, TheReplyDoesNotWaitForAHeldPlayback) {
    std::vector<testsupport::CloudFrame> frames;
    for (int i = 0; i < 200; ++i) frames.push_back({1, 0, static_cast<uint32_t>(40 * i)});
    // Set before the request, so that the playback's first pause already sees it.
    hold.store(true);  // the playback stops at its first pause until released
    Client c(agent());
    const Envelope e = play(c, "cpb-s", testsupport::Container(frames));
    EXPECT_EQ(e.result, 0u) << e.errorMsg;
    EXPECT_EQ(e.body, "{}");
    // play() has made `accepted` 1, so this holds only while no playback has ended.
    EXPECT_LT(controller::CloudPlaysEnded() - endedBefore, accepted) << "the playback is still held";
    // The flag is cleared before the gate opens, so the playback woken by it runs through its
    // later pauses without turning to the gate again.
    hold.store(false);
    release.Open();
    EXPECT_EQ(received().size(), frames.size() + 1);
}

TEST_F(CloudPlayback, ARefusedRequestStartsNothing) {
    Client c(agent());
    const Envelope unknown = play(c, "nobody", testsupport::Container({{1, 0, 0}}));
    EXPECT_EQ(unknown.result, 120u);
    EXPECT_EQ(unknown.errorMsg, "SessionId: nobody, 不存在");
    // Sent through Command, not play(), because the body has to lack the did. Nothing is accepted,
    // so nothing needs counting.
    const Envelope empty = c.Command("PlayCloudFile", R"({"session_id":"cpb-s"})");
    EXPECT_EQ(empty.result, 104u);
    EXPECT_EQ(empty.errorMsg, "SessionId, Did 不能为空");
    // With `accepted` at 0 there is no playback to wait for, and the marker must be the first
    // message to arrive.
    EXPECT_TRUE(received().empty()) << "nothing reached the socket";
}

// Playback by alert against the storage fake over TLS: "action" 10 answers
// the image's address under `imageurl_prefix`, 0 pushes it to the socket.
class AlertPlayback : public CloudPlayback {
protected:
    static constexpr const char* kId = "AKIDalertplay01";
    static constexpr const char* kSecret = "alert-play-secret";
    static constexpr const char* kToken = "alert-play-token";
    // The file name is the alert's time in seconds. The same number stands in the alert's "pint",
    // begins its millisecond "timestamp" and names the cached .jpg.
    static constexpr const char* kObject = "D-7/2024-1-5/1704448800.qorv";
    static constexpr const char* kPrefix = "http://img.test";

    void SetUp() override {
        CloudPlayback::SetUp();
        fake_object_storage::Options o;
        o.accessId = kId;
        o.secret = kSecret;
        o.token = kToken;
        ASSERT_TRUE(testsupport::StartTlsStorage(fake, o));
        // Prefix and storage settings are global to the process, so the old prefix is kept here
        // and TearDown puts both back.
        savedPrefix = global::PrivateConf.CloudConfig.ImageUrlPrefix;
        global::PrivateConf.CloudConfig.ImageUrlPrefix = kPrefix;
        fake.putObject("bkt", kObject, object());
        // Each test fetches afresh: nothing of an earlier one is cached.
        std::error_code ec;
        std::filesystem::remove_all(global::PrivateConf.CloudConfig.CacheDir, ec);
    }
    void TearDown() override {
        global::PrivateConf.CloudConfig.ImageUrlPrefix = savedPrefix;
        oss::core::SetStorageSettings(oss::core::StorageSettings());
        fake.stop();
        // The alert tests call Command and not play(), so `accepted` stays 0 and the wait in the
        // base TearDown is over at once.
        CloudPlayback::TearDown();
    }

    // Not a real picture: the tests compare the bytes as they come back and never decode them.
    static std::string thumbnail() { return std::string(120, 'j'); }
    // A container whose head holds the thumbnail, as the camera uploads it.
    static std::string object() {
        qorvcloud::QorvFile w;
        qorvcloud::Header h;
        h.Var = 3;
        // The object's name in milliseconds: 1704448800 * 1000.
        h.StartTimems = 1704448800000;
        h.Image = 1;
        h.ImageCount = 1;
        EXPECT_TRUE(w.SetAVFormat(h).ok());
        EXPECT_TRUE(w.AppendJPG(ToBytes(thumbnail())).ok());
        qorvcloud::AVHeader fh;
        fh.AV = 1;
        EXPECT_TRUE(w.AppendAVFrame(Bytes(300, 0x11), fh).ok());
        auto packed = w.Pack();
        EXPECT_TRUE(packed.ok());
        // A failed Pack has already been reported above; the empty string only keeps value() from
        // being read.
        return packed.ok() ? std::string(packed.value().begin(), packed.value().end()) : std::string();
    }
    // The credentials are the ones the fake was started with, the address in "pstr" ends in the
    // key the object is stored under, and both sizes are measured from the real bytes. A change to
    // object() or thumbnail() therefore needs no change here.
    std::string body(int action) const {
        return Sprintf(
            R"({"session_id":"cpb-s","did":"D-7","oss":{"provider_type":1,"endpoint":"oss.test","access_keyid":"%s",)"
            R"("access_keysecret":"%s","security_token":"%s","bucket":"bkt","dec_key":"%s"},)"
            R"("alert":{"cs_state":1,"cid":3,"timestamp":1704448800123,"pint":[7,0,0,1,1704448800],)"
            R"("pstr":["https://bkt.oss-cn-x.aliyuncs.com/%s"],"clouds_size":%d,"img_length":%d},"action":%d})",
            kId, kSecret, kToken, std::string(32, 'A'), kObject, object().size(), thumbnail().size(), action);
    }
    // The image's path under the cache folder, from its address.
    static std::string cachedFile(const std::string& url) {
        // The + 1 drops the slash after the prefix as well, so CacheDir has to end in a separator
        // of its own.
        return global::PrivateConf.CloudConfig.CacheDir + url.substr(std::string(kPrefix).size() + 1);
    }

    fake_object_storage::FakeObjectStorage fake;
    std::string savedPrefix;
};

TEST_F(AlertPlayback, ActionTenAnswersTheImageAddress) {
    Client c(agent());
    // Counted before the request, so that the check below sees only what this one fetch added.
    const size_t before = fake.records().size();
    const Envelope e = c.Command("PlayCloudByAlert", body(10));
    ASSERT_EQ(e.result, 0u) << e.errorMsg;
    rapidjson::Document d;
    d.Parse(e.body.c_str());
    ASSERT_TRUE(d.IsObject()) << e.body;
    EXPECT_STREQ(d["did"].GetString(), "D-7");
    const std::string url = d["imgurl"].GetString();
    // rfind from position 0 matches only at the start, so this reads as "begins with".
    EXPECT_EQ(url.rfind(std::string(kPrefix) + "/", 0), 0u) << url;
    EXPECT_NE(url.find("1704448800.jpg"), std::string::npos) << url;
    std::ifstream cached(cachedFile(url), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cached), {}), thumbnail()) << cachedFile(url);
    EXPECT_EQ(fake.records().size(), before + 1) << "the storage was asked once";
    EXPECT_TRUE(received().empty()) << "nothing pushed for 10";
}

TEST_F(AlertPlayback, ActionZeroPushesTheImageToTheSocket) {
    Client c(agent());
    const Envelope e = c.Command("PlayCloudByAlert", body(0));
    ASSERT_EQ(e.result, 0u) << e.errorMsg;
    // The address is left empty in the reply; for action 0 it comes over the socket instead.
    EXPECT_EQ(e.body, R"({"did":"D-7","imgurl":""})");
    // No playback is counted here, so received() waits for the marker alone. The push must already
    // be queued when the reply is in, or it would land behind the marker.
    const auto got = received();
    ASSERT_EQ(got.size(), 1u);
    rapidjson::Document d;
    d.Parse(got[0].c_str());
    ASSERT_TRUE(d.IsObject()) << got[0];
    EXPECT_STREQ(d["method"].GetString(), "PlayCloudByAlert");
    EXPECT_STREQ(d["body"]["did"].GetString(), "D-7");
    const std::string url = d["body"]["image_url"].GetString();
    EXPECT_EQ(url.rfind(std::string(kPrefix) + "/", 0), 0u) << url;
    // Finding no line means something only once the log has caught up, so the marker is awaited
    // before looking.
    ASSERT_TRUE(c.Marker(logs));
    EXPECT_TRUE(linesOf("PlayCloudByAlert").empty()) << "a served request writes no handler line";
    // Raw lines are searched, not parsed fields, so a secret is found wherever in a line it might
    // stand.
    for (const auto& line : logs.RawLines())
        for (const char* secret : {kSecret, kToken})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
}  // namespace pellwin::httpc_test
