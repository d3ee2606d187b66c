// The session WebSocket end to end: a client on the real endpoint, a camera
// of the qerpc peer's camera mode opened the LAN way for its session. What
// the camera sends reaches the client, what the client answers or talks
// reaches the camera, and the socket's end closes the camera's link.
#include <openssl/evp.h>

#include <set>

#include "fake_qemq_broker.h"
#include "httpc/websocket_fixture.h"
#include "logic/luastartpush.h"
#include "support/camerahelper.h"

namespace pellwin::testsupport {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

constexpr uint64_t kCustomCmd = 2699;
constexpr uint64_t kExecIOTCMD = 2780;

std::string base64(const Bytes& b) {
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

class WebsocketCamera : public WebsocketEndpoint {
protected:
    // The device callbacks every session's connections use.
    static void SetUpTestSuite() { global::InitPackage(); }
    void SetUp() override {
        WebsocketEndpoint::SetUp();
        saved_ = global::PrivateConf;
        global::PrivateConf.WsVideo = true;
    }
    void TearDown() override {
        global::PrivateConf = saved_;
        WebsocketEndpoint::TearDown();
    }

    // A session reached over the WebSocket only, with its client bound and
    // the camera opened for it.
    struct Opened {
        global::SessionInfoPtr session;
        std::unique_ptr<WsClient> client;
        qerpc_peer::CameraMode* cam = nullptr;
    };
    Opened open(const std::string& user, const std::string& sid, const std::string& did) {
        Opened o;
        o.cam = &cams_.Add(did);
        o.session = CameraSession(user, sid);
        o.session->CallbackURL.clear();
        o.client = Bound(o.session);
        const auto opened = cams_.OpenCamera(o.session, did);
        EXPECT_EQ(opened.code, 0u) << opened.error;
        EXPECT_TRUE(o.cam->Peer().WaitLive(1, 30s));
        return o;
    }

    // The agent's n-th message to the client (0 first), parsed.
    static rapidjson::Document message(WsClient& c, size_t n) {
        rapidjson::Document d;
        if (!c.WaitMessages(n + 1, 30s)) {
            ADD_FAILURE() << "no message " << n;
            return d;
        }
        d.Parse(c.Messages()[n].data.c_str());
        EXPECT_FALSE(d.HasParseError()) << c.Messages()[n].data;
        return d;
    }

    LanCameras cams_;
    global::PrivateConfig saved_;
};

TEST_F(WebsocketCamera, TheCamerasFramesArriveWholeAndInOrder) {
    auto o = open("wc-user", "wc-s1", "wc-cam1");
    std::vector<qerpc_peer::AvOut> sent;
    for (uint64_t i = 1; i <= 4; ++i) {
        qerpc_peer::AvOut f;
        f.format = 1;
        f.keyFrame = i == 1;
        f.seq = i;
        f.timestamp = 1700000000000ull + i;
        f.payload = Bytes(200 + i * 37, static_cast<uint8_t>(0x40 + i));
        sent.push_back(f);
        ASSERT_EQ(o.cam->SendAV(f), 1);
    }
    ASSERT_TRUE(o.client->WaitMessages(sent.size(), 30s));
    const auto got = o.client->Messages();
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(got[i].binary);
        const auto& f = sent[i];
        const std::string want = R"({"body":{"did":"wc-cam1","av_iframe":)" + std::to_string(f.keyFrame ? 1 : 0) +
                                 R"(,"av_format":1,"av_channel":0,"av_seq":)" + std::to_string(f.seq) +
                                 R"(,"timestamp":)" + std::to_string(f.timestamp) +
                                 R"(,"source":0,"file_id":0,"payload":")" + base64(f.payload) +
                                 R"(","ext_data":"","ext_json":"{}","userid":"wc-user"},"method":"AudioVideoCallback"})";
        EXPECT_EQ(got[i].data, want);
    }
}

TEST_F(WebsocketCamera, TheCamerasCustomCommandIsAnsweredFromTheSocketInTimeOnly) {
    auto o = open("wc-user", "wc-s2", "wc-cam2");
    auto seq = o.cam->Request(kCustomCmd, R"({"arg_int32":[41],"arg_string":["ping"]})");
    ASSERT_TRUE(seq.ok());
    auto msg = message(*o.client, 0);
    ASSERT_TRUE(msg.IsObject());
    EXPECT_STREQ(msg["method"].GetString(), "CustomerCmdCB");
    EXPECT_EQ(msg["callid"].GetUint64(), 1u);
    o.client->SendBinary(R"({"session_id":"wc-s2","method":"CustomerCmdCB","callid":1,"did":"wc-cam2",)"
                         R"("body":{"arg_int32":[42],"arg_string":["pong"]}})");
    auto a = o.cam->WaitAnswer(seq.value(), 30s);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->frame.code, 0u);
    EXPECT_EQ(a->json, R"({"arg_int32":[42],"arg_string":["pong"]})");

    // No answer within the wait, then one for another device: Code 1 and
    // nothing in it each time; the late answer finds nobody waiting.
    for (const char* did : {"", "wc-other"}) {
        SCOPED_TRACE(did);
        const size_t n = o.client->Messages().size();
        auto late = o.cam->Request(kCustomCmd, R"({"arg_int32":[1]})");
        ASSERT_TRUE(late.ok());
        auto m = message(*o.client, n);
        ASSERT_TRUE(m.IsObject());
        const std::string answer = R"({"session_id":"wc-s2","method":"CustomerCmdCB","callid":)" +
                                   std::to_string(m["callid"].GetUint64()) + R"(,"did":")" +
                                   (*did ? did : "wc-cam2") + R"(","body":{"arg_int32":[7]}})";
        if (*did) o.client->SendBinary(answer);
        auto got = o.cam->WaitAnswer(late.value(), 30s);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->frame.code, 1u);
        EXPECT_TRUE(got->frame.payload.empty());
        if (!*did) o.client->SendBinary(answer);
        EXPECT_TRUE(Settled(*o.client).empty());
        EXPECT_EQ(o.session->SafeChan->Len(), 0u);
    }
}

TEST_F(WebsocketCamera, TheCamerasIotCommandIsRewrittenAndKind21IsNotAwaited) {
    auto o = open("wc-user", "wc-s3", "wc-cam3");
    // The one command 76 with four values and four bytes gets the bytes as
    // a fifth value; with another first value it passes as it is.
    const struct {
        const char* request;
        const char* relayed;
    } rows[] = {
        {R"({"iot_cmds":{"cmds":[{"cid":76,"pint":[1,2,3,4],"pbs":"/////w=="}]}})",
         R"({"body":{"did":"wc-cam3","cmds":[{"cid":76,"pint":[1,2,3,4,4294967295]}]},"callid":1,)"
         R"("method":"ConnQeiotCmdCB"})"},
        {R"({"iot_cmds":{"cmds":[{"cid":76,"pint":[2,2,3,4]}]}})",
         R"({"body":{"did":"wc-cam3","cmds":[{"cid":76,"pint":[2,2,3,4]}]},"callid":2,"method":"ConnQeiotCmdCB"})"},
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto seq = o.cam->Request(kExecIOTCMD, rows[i].request);
        ASSERT_TRUE(seq.ok());
        ASSERT_TRUE(message(*o.client, i).IsObject());
        EXPECT_EQ(o.client->Messages()[i].data, rows[i].relayed);
        o.client->SendBinary(R"({"session_id":"wc-s3","method":"ConnQeiotCmdCB","callid":)" + std::to_string(i + 1) +
                             R"(,"body":{"did":"wc-cam3","cmds":[{"cid":76,"pint":[0]}]}})");
        auto a = o.cam->WaitAnswer(seq.value(), 30s);
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->frame.code, 0u);
        EXPECT_EQ(a->json, R"({"iot_cmds":{"did":"wc-cam3","cmds":[{"cid":76,"pint":[0]}]}})");
    }

    // Kind 21 is written and not waited for: the session's queue empties
    // right after the write, and the camera never gets an answer.
    auto quiet = o.cam->Request(kExecIOTCMD, R"({"iot_cmds":{"t":21,"cmds":[{"cid":3}]}})");
    ASSERT_TRUE(quiet.ok());
    ASSERT_TRUE(message(*o.client, 2).IsObject());
    ASSERT_TRUE(waitUntil([&] { return o.session->SafeChan->Len() == 0; }, 20s));
    o.client->SendBinary(R"({"session_id":"wc-s3","method":"ConnQeiotCmdCB","callid":3,"body":{"did":"wc-cam3"}})");
    EXPECT_TRUE(Settled(*o.client).empty());
    for (const auto& f : o.cam->Frames())
        EXPECT_FALSE(f.frame.rpcType == packets::kRPCAnswer && f.frame.seq == quiet.value()) << "answered";
}

// A link hands the agent its camera's requests one after the other; two
// cameras of one session wait at the same time, under ids of the session.
TEST_F(WebsocketCamera, TwoCamerasWaitingAtOnceGetTheirOwnCallIdsAndAnswers) {
    auto o = open("wc-user", "wc-s4", "wc-cam4");
    auto& other = cams_.Add("wc-cam4b");
    ASSERT_EQ(cams_.OpenCamera(o.session, "wc-cam4b").code, 0u);
    auto first = o.cam->Request(kCustomCmd, R"({"arg_int32":[1]})");
    auto second = other.Request(kCustomCmd, R"({"arg_int32":[2]})");
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_TRUE(o.client->WaitMessages(2, 30s));
    // Answered in the other order; each echoes its request's argument.
    std::set<uint64_t> ids;
    for (size_t i : {1, 0}) {
        auto m = message(*o.client, i);
        ASSERT_TRUE(m.IsObject());
        ids.insert(m["callid"].GetUint64());
        const int arg = m["body"]["arg_int32"][0].GetInt();
        o.client->SendBinary(R"({"session_id":"wc-s4","method":"CustomerCmdCB","callid":)" +
                             std::to_string(m["callid"].GetUint64()) + R"(,"did":")" + m["did"].GetString() +
                             R"(","body":{"arg_int32":[)" + std::to_string(arg * 10) + "]}}");
    }
    EXPECT_EQ(ids, (std::set<uint64_t>{1, 2}));
    auto a = o.cam->WaitAnswer(first.value(), 30s);
    auto b = other.WaitAnswer(second.value(), 30s);
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(a->frame.code, 0u);
    EXPECT_EQ(b->frame.code, 0u);
    EXPECT_EQ(a->json, R"({"arg_int32":[10]})");
    EXPECT_EQ(b->json, R"({"arg_int32":[20]})");
}

// More answers than the call's queue holds: the first counts, the rest are
// dropped at once and reading goes straight on.
TEST_F(WebsocketCamera, RepeatedAnswersForOneCallHoldNothingUp) {
    auto o = open("wc-user", "wc-s8", "wc-cam8");
    auto seq = o.cam->Request(kCustomCmd, R"({"arg_int32":[1]})");
    ASSERT_TRUE(seq.ok());
    ASSERT_TRUE(message(*o.client, 0).IsObject());
    for (int i = 1; i <= 3; ++i)
        o.client->SendBinary(R"({"session_id":"wc-s8","method":"CustomerCmdCB","callid":1,"did":"wc-cam8",)"
                             R"("body":{"arg_int32":[)" + std::to_string(i) + "]}}");
    EXPECT_TRUE(Settled(*o.client).empty());
    auto a = o.cam->WaitAnswer(seq.value(), 30s);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->frame.code, 0u);
    EXPECT_EQ(a->json, R"({"arg_int32":[1]})");
}

TEST_F(WebsocketCamera, ALinkThatEndsIsAnnouncedToTheClient) {
    auto o = open("wc-user", "wc-s7", "wc-cam7");
    o.cam->Stop();
    ASSERT_TRUE(o.client->WaitMessages(1, 30s));
    EXPECT_EQ(o.client->Messages()[0].data, R"({"did":"wc-cam7","method":"CloseconnCallback"})");
    EXPECT_TRUE(global::SessionCache.Get("wc-s7").ok()) << "the session stays";
}

// A client that stops reading while its camera streams 25 frames of 100 KB
// a second is cut off once a write misses its deadline; the session and the
// camera's link end with it.
TEST_F(WebsocketCamera, AClientThatStopsReadingIsCutOffWhileTheCameraStreams) {
    global::PrivateConf.WsWriteTimeoutMs = 300;
    auto& cam = cams_.Add("wc-cam9");
    auto session = CameraSession("wc-user", "wc-s9");
    session->CallbackURL.clear();
    WsClient::Options slow;
    slow.reads = false;
    slow.receiveBuffer = 4096;
    auto client = Bound(session, slow);
    ASSERT_EQ(cams_.OpenCamera(session, "wc-cam9").code, 0u);
    qerpc_peer::AvOut f;
    f.format = 1;
    f.payload = Bytes(100 * 1024, 0x33);
    const auto start = std::chrono::steady_clock::now();
    auto gone = [] { return !global::SessionCache.Get("wc-s9").ok(); };
    for (uint64_t i = 1; !gone() && std::chrono::steady_clock::now() - start < 30s; ++i) {
        f.seq = i;
        f.timestamp = 1700000000000ull + i * 40;
        f.keyFrame = i % 25 == 1;
        if (cam.SendAV(f) != 1) break;
        std::this_thread::sleep_for(40ms);  // pacing: the camera's frame rate
    }
    EXPECT_TRUE(waitUntil(gone, 20000));
    EXPECT_TRUE(logs_.Has("closed: write not done within 300 ms", "warn"));
    EXPECT_TRUE(cam.Peer().WaitLive(0, 30s)) << "the camera's link ends with the session";
}

TEST_F(WebsocketCamera, TalkBackFromTheClientReachesTheCameraUnchanged) {
    auto o = open("wc-user", "wc-s5", "wc-cam5");
    const Bytes payload(333, 0x5a);
    o.client->SendBinary(R"({"method":"AudioVideoCallback","session_id":"wc-s5","body":{"did":"wc-cam5",)"
                         R"("av_format":101,"av_seq":9,"timestamp":1700000000999,"payload":")" +
                         base64(payload) + R"("}})");
    ASSERT_TRUE(o.cam->Peer().WaitFrames(
        [&](const std::vector<qerpc_peer::Frame>& frames) {
            for (const auto& f : frames)
                if (f.av && f.payload == payload) return true;
            return false;
        },
        30s));
    for (const auto& f : o.cam->Peer().Frames()) {
        if (!f.av || f.payload != payload) continue;
        EXPECT_EQ(f.av->format, 101);
        EXPECT_EQ(f.av->timestamp, 1700000000999u);
        EXPECT_EQ(f.seq, 9u);
    }
    EXPECT_TRUE(global::SessionCache.Get("wc-s5").ok()) << "the socket stays open";
}

TEST_F(WebsocketCamera, TheSocketsEndClosesTheCamerasLinkThePushClientAndTheSession) {
    fake_qemq_broker::FakeQemqBroker::Config cfg;
    cfg.proto = "udp";
    cfg.key = RunKey();
    cfg.account = "wc-user";
    cfg.password = "pw-wc-user";
    fake_qemq_broker::FakeQemqBroker broker(cfg);
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    auto o = open("wc-user", "wc-s6", "wc-cam6");
    o.session->UserConfig->iotgwAddr = "127.0.0.1";
    o.session->UserConfig->iotgwPort = broker.Port();
    UAStartPush::Req push;
    push.set_session_id("wc-s6");
    EXPECT_EQ(std::get<1>(logic::LUAStartPush(SessionContext(o.session), nullptr, nullptr, push)), 0u);
    ASSERT_TRUE(waitUntil([&] { return broker.Subscribes().size() == 1; }, 30000));

    o.client->Close();
    EXPECT_TRUE(o.cam->Peer().WaitLive(0, 30s));
    EXPECT_TRUE(waitUntil([] { return !global::SessionCache.Get("wc-s6").ok(); }, 30000));
    EXPECT_FALSE(global::ConnectionCache.Get(global::ConnKey("wc-user", "wc-cam6")).ok());
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto& f : broker.Peer().Frames())
                if (f.cmdId == fake_qemq_broker::kDisconnect && f.rpcType == packets::kRPCRequest) return true;
            return false;
        },
        30000))
        << "the broker hears the push client leave";
    broker.Stop();
}

// A socket bound to one session acts for it only: what it sends naming
// another session's device never reaches that camera.
TEST_F(WebsocketCamera, ASocketNeverTalksToAnotherSessionsCamera) {
    auto a = open("wc-a", "wc-sa", "wc-cam-a");
    auto b = open("wc-b", "wc-sb", "wc-cam-b");
    const Bytes payload(64, 0x77);
    a.client->SendBinary(R"({"method":"AudioVideoCallback","session_id":"wc-sb","body":{"did":"wc-cam-b",)"
                         R"("payload":")" + base64(payload) + R"("}})");
    a.client->SendBinary(R"({"method":"AudioVideoCallback","session_id":"wc-sa","body":{"did":"wc-cam-b",)"
                         R"("payload":")" + base64(payload) + R"("}})");
    EXPECT_TRUE(Settled(*a.client).empty());
    // B's own talk-back afterwards reaches B's camera, and only it.
    b.client->SendBinary(R"({"method":"AudioVideoCallback","session_id":"wc-sb","body":{"did":"wc-cam-b",)"
                         R"("payload":"AQID"}})");
    ASSERT_TRUE(b.cam->Peer().WaitFrames(
        [](const std::vector<qerpc_peer::Frame>& frames) {
            for (const auto& f : frames)
                if (f.av) return true;
            return false;
        },
        30s));
    for (const auto& f : b.cam->Peer().Frames()) EXPECT_FALSE(f.av && f.payload == payload) << "A's frame reached B";
}

}  // namespace
}  // namespace pellwin::testsupport
