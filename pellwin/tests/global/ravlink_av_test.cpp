// Camera frames on their way to the client: the WebSocket routing rules,
// the callback post, the A/V queue, the live path with its key-frame gate
// and audio conversion, and the close callback's release of conversion
// channels.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <mutex>

#include "common/global/conf.h"
#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/ravlink_av.h"
#include "common/global/startup.h"
#include "common/global/wsutil.h"
#include "common/global/wswriter.h"
#include "fake_aconvert.h"
#include "fake_http/http_server.h"
#include "fake_media/media_source.h"
#include "liveengine/inproc.h"
#include "support/log_capture.h"
#include "support/session_tables.h"
#include "support/websocket_pair.h"
#include "testsupport/wait.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;
using testsupport::AddConn;
using testsupport::AddSession;

// Sends made-up and encoded camera frames through the audio/video callback and checks where they
// end up: the client's WebSocket, the callback address, the session's queue, the live stream or
// the audio converter. The base fixture holds one user with two cameras, and the derived one adds
// a live session for one of them. Settings are written to the process-wide configuration, so they
// must be applied before the frame they concern and put back afterwards. Absence is checked by
// sending a marker after the frames and looking at what came before it.
struct Settings {
    bool wsVideo = false, wsAudio = false, wsAudioAll = false, factory = false, audioServer = false;
    void Apply() const {
        PrivateConf.WsVideo = wsVideo;
        PrivateConf.WsAudio = wsAudio;
        PrivateConf.WsAudioAll = wsAudioAll;
        PrivateConf.Factory.Enable = factory;
        PrivateConf.AudioServ.Enable = audioServer;
    }
};

// The user is fixed to u1, so a test sending as somebody else has to overwrite it. Timestamps
// follow the sequence number one millisecond apart, and the payload is filler that no decoder
// could use, which is enough where only routing is looked at.
uauser::CallAVPacket frame(const std::string& did, int32_t format, int32_t seq, bool key = false, size_t n = 64) {
    uauser::CallAVPacket p;
    p.Did = did;
    p.Userid = "u1";
    p.AVFormat = format;
    p.AVSeq = seq;
    p.AVIFrame = key ? 1 : 0;
    p.Timestamp = 1700000000000 + seq;
    p.Payload = Bytes(n, 0x11);
    return p;
}

// One session of u1 with two cameras, and no WebSocket until a test calls Bind.
class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        Settings{}.Apply();
        session_ = AddSession("u1", "s1");
        // Starts without a callback address; the test of the post sets its own.
        session_->CallbackURL.clear();
        AddConn(session_, "cam-a");
        AddConn(session_, "cam-b");
    }
    void TearDown() override {
        // The configuration, the live session group and the two caches outlive the fixture, so all
        // of them are put back here. Otherwise the next test would start with this one's switches
        // or find its sessions.
        Settings{}.Apply();
        SetLiveSessions(nullptr);
        // The session lets go of the socket before the pair behind it is destroyed.
        session_->SetWebsocketConn(nullptr);
        ws_.reset();
        pair_.reset();
        // Connection keys are user and device joined by a dash. The u2 and s2 entries exist after
        // just one of the tests, but are removed here for all.
        for (auto* k : {"u1-cam-a", "u1-cam-b", "u2-cam-a"}) ConnectionCache.Remove(k);
        for (auto* k : {"s1", "s2"}) SessionCache.Remove(k);
    }
    // Gives the session a real socket whose client side collects the messages. It must run before
    // FramesUntilMarker, which writes through that socket.
    void Bind() {
        pair_ = std::make_unique<testsupport::WebSocketPair>();
        ws_ = QueuedWebsocket::Make(pair_->TakeServerSocket(), {});
        pair_->RunIo();
        session_->SetWebsocketConn(ws_);
    }
    // The frame messages the client got before a marker sent after them on
    // the same ordered path.
    std::vector<std::string> FramesUntilMarker() {
        // The marker goes through the same writer and lock as the frames, so once it has arrived,
        // a frame that is not there was not sent. That proves silence without sleeping for a
        // guessed time.
        EXPECT_TRUE(WebsocketWriteMsg("marker", ws_, {{"method", std::string("marker")}}, session_->WebsocketLock).ok());
        // Messages() returns everything since the pair was made, earlier markers included, so the
        // second call has to wait for two markers, the third for three.
        const int want = ++markers_;
        std::vector<std::string> all;
        EXPECT_TRUE(ostrel::testsupport::waitUntil(
            [&] {
                // Filled by reference on each poll, so after the wait it holds the snapshot in
                // which the marker was found.
                all = pair_->Messages();
                int n = 0;
                for (const auto& m : all) n += m.find("\"marker\"") != std::string::npos;
                return n == want;
            },
            30000));
        std::vector<std::string> out;
        // Starts behind what earlier calls returned, so a caller gets the frames since its
        // previous call and no older ones.
        for (size_t i = seen_; i < all.size(); ++i)
            if (all[i].find("\"marker\"") == std::string::npos) out.push_back(all[i]);
        seen_ = all.size();
        return out;
    }

    UserAgentCallbacks cb_;
    SessionInfoPtr session_;
    std::unique_ptr<testsupport::WebSocketPair> pair_;
    std::shared_ptr<QueuedWebsocket> ws_;
    size_t seen_ = 0;
    int markers_ = 0;
};

TEST_F(Frames, WebSocketRoutingFollowsTheSettings) {
    Bind();
    // The braces set wsVideo, wsAudio, wsAudioAll and factory in that order; audioServer keeps its
    // default of false. The string after them is the device whose audio was last started, compared
    // with the frame's device, cam-a.
    struct Case {
        const char* name;
        Settings set;
        std::string lastRecvdid;
        int32_t format;
        bool delivered;
    } cases[] = {
        {"video allowed", {true, false, false, false}, "", 1, true},
        {"format 20 is video", {true, false, false, false}, "", 20, true},
        {"video not allowed", {false, true, true, false}, "cam-a", 1, false},
        {"audio not allowed", {true, false, true, false}, "cam-a", 101, false},
        {"audio of the last audio device", {false, true, false, false}, "cam-a", 101, true},
        {"audio of another device", {false, true, false, false}, "cam-b", 101, false},
        {"no audio started", {false, true, false, false}, "", 21, false},
        {"audio of every device", {false, true, true, false}, "", 101, true},
        {"factory takes every audio", {false, true, false, true}, "", 101, true},
    };
    int32_t seq = 0;
    for (const auto& c : cases) {
        c.set.Apply();
        session_->SetLastRecvdid(c.lastRecvdid);
        const auto pkt = frame("cam-a", c.format, ++seq);
        // A frame that the settings hold back is still a success for the caller, so delivery has
        // to be read from the client's messages.
        EXPECT_TRUE(cb_.AudioVideoCB("u1", "cam-a", pkt).ok()) << c.name;
        const auto got = FramesUntilMarker();
        ASSERT_EQ(got.size(), c.delivered ? 1u : 0u) << c.name;
        if (c.delivered) {
            rapidjson::Document d;
            d.Parse(got[0].c_str());
            ASSERT_FALSE(d.HasParseError()) << c.name;
            EXPECT_STREQ(d["method"].GetString(), "AudioVideoCallback") << c.name;
            // The sequence number differs from case to case, so a frame left over from an earlier
            // case could not pass for this one.
            EXPECT_EQ(d["body"]["av_seq"].GetInt(), seq) << c.name;
            EXPECT_FALSE(d.HasMember("did")) << "the device id is inside the body";
        }
        EXPECT_EQ(session_->AVQueue->Len(), 0u) << c.name << ": no fallback to the queue";
    }
}

// A device without a connection entry is refused with an error that is both returned and logged
// with the same text.
TEST_F(Frames, NoConnectionIsAnError) {
    testsupport::LogCapture log;
    auto st = cb_.AudioVideoCB("u1", "cam-none", frame("cam-none", 1, 1));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "AudioVideoCB, uid: u1, did: cam-none, 没有发现连接");
    EXPECT_TRUE(log.Has("AudioVideoCB, uid: u1, did: cam-none, 没有发现连接", "error"));
}

TEST_F(Frames, WithoutWebSocketOrCallbackTheQueueTakesUpTo1001) {
    // All 1005 calls succeed although the queue stops growing at 1001: the four in excess are no
    // error for the caller.
    for (int i = 0; i < 1005; ++i) ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", frame("cam-a", 1, i)).ok());
    EXPECT_EQ(session_->AVQueue->Len(), 1001u);
}

struct Posted {
    std::string target, contentType, userAgent, encoding, body;
};

// Answers each post with a fixed status and body and records what was sent, for comparison after
// the callback returns.
class CallbackServer {
public:
    explicit CallbackServer(int status = 200, std::string answer = "ok") {
        fake_http::Server::Options o;
        o.answer = [this, status, answer](int, const fake_http::Request& req) {
            // The handler and the test both use the list, hence the lock here and the copy that
            // All returns.
            std::lock_guard<std::mutex> l(mu_);
            posted_.push_back({std::string(req.target()), std::string(req["Content-Type"]),
                               std::string(req["User-Agent"]), std::string(req["Contentencoding"]), req.body()});
            fake_http::Answer a;
            a.status = status;
            a.body = answer;
            return a;
        };
        EXPECT_TRUE(server_.start(o));
    }
    // Stops the server while the mutex and the list still exist. Members are destroyed in reverse
    // order, so without this both would be gone before the server, whose handler uses them.
    ~CallbackServer() { server_.stop(); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    std::vector<Posted> All() {
        std::lock_guard<std::mutex> l(mu_);
        return posted_;
    }

private:
    fake_http::Server server_;
    std::mutex mu_;
    std::vector<Posted> posted_;
};

TEST_F(Frames, CallbackAddressGetsThePacketWithTheThreeHeaders) {
    CallbackServer server;
    // The address is a base: the callback appends /audiovideocb to it, giving /cb/audiovideocb.
    session_->CallbackURL = server.Url() + "/cb";
    const auto pkt = frame("cam-a", 1, 7);
    ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", pkt).ok());
    const auto got = server.All();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].target, "/cb/audiovideocb");
    EXPECT_EQ(got[0].contentType, "application/json");
    EXPECT_EQ(got[0].userAgent, "QORVIOTCallback");
    EXPECT_EQ(got[0].encoding, "UTF-8");
    // The expected body comes from the serializer itself, so this checks that the packet is posted
    // unchanged, not what the JSON looks like.
    std::string want;
    AppendCallAVPacketJson(want, pkt);
    EXPECT_EQ(got[0].body, want);
    EXPECT_EQ(session_->AVQueue->Len(), 0u);
}

// The status does not influence the result: a 500 with the body oops returns oops, just as a 200
// returns fine. An empty result can therefore mean an empty answer as well as a failed request.
TEST(CallURL, AnswerWhateverTheStatusAndEmptyWhenUnreachable) {
    struct Case {
        int status;
        std::string answer;
    } cases[] = {{200, "fine"}, {500, "oops"}, {404, ""}};
    for (const auto& c : cases) {
        CallbackServer server(c.status, c.answer);
        testsupport::LogCapture log;
        EXPECT_EQ(callURL("{\"a\":1}", server.Url() + "/x"), c.answer) << c.status;
        EXPECT_TRUE(log.Has("postURL, url: [" + server.Url() + "/x].", "debug"));
    }
    // A large answer is returned up to the bound.
    CallbackServer big(200, std::string((16u << 20) + 1000, 'z'));
    // The bound is 16777216 bytes; the server sends 1000 more, which are cut off rather than
    // turning the answer into an error.
    EXPECT_EQ(callURL("{}", big.Url()).size(), size_t(16u << 20));

    testsupport::LogCapture log;
    EXPECT_EQ(callURL("{}", "http://192.0.2.1:9/x"), "") << "plain http only to loopback";
    EXPECT_TRUE(log.Has("postURL, body: [{}], url: [http://192.0.2.1:9/x], resp: []", "error"));
}

TEST(StartUp, MakesTheSharedCallbacksAndTwoEmptyRegistries) {
    ::setenv("skipaudio", "cam-x,cam-y", 1);
    // The variable has to be set by now. The list is still complete below after the variable is
    // removed, so it was read during this call and kept.
    InitPackage();
    ::unsetenv("skipaudio");
    EXPECT_NE(dynamic_cast<HandleClose*>(SharedHandleClose().get()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<UserAgentCallbacks>(UserAgentCB()), nullptr);
    EXPECT_NE(&APIRegistry(), &SecondRegistry());
    EXPECT_EQ(APIRegistry().GetService(350009), nullptr);
    EXPECT_EQ(SecondRegistry().GetService(350009), nullptr);
    EXPECT_EQ(SkipAudioDids(), (std::vector<std::string>{"cam-x", "cam-y"}));
}


// Adds a live session for cam-a with a bound client and all WebSocket switches on, so a frame
// missing at the client is not explained by the settings.
class Live : public Frames {
protected:
    void SetUp() override {
        // Must come first: it creates the session that Bind needs, and it resets the switches that
        // the last line turns on.
        Frames::SetUp();
        engine_ = std::make_shared<liveengine::Engine>(liveengine::Config{}, logs::DefaultLog(),
                                                       liveengine::hub::Hooks{});
        group_ = std::make_shared<qorvlivesrv::SessionGroup>(engine_);
        SetLiveSessions(group_);
        auto made = group_->SessionReady("cam-a", "live/cam-a");
        ASSERT_TRUE(made.ok());
        live_ = made.value();
        flv_ = std::make_shared<FlvCtx>("u1");
        // The test keeps the same object it stores under "ctx", so it can read the key-frame state
        // that the callback changes.
        live_->SetValue("ctx", flv_);
        Bind();
        Settings{true, true, true, false}.Apply();
    }
    void TearDown() override {
        // The live side is shut down before the base fixture clears the group and the session.
        group_->CloseSession("cam-a");
        group_->Stop();
        Frames::TearDown();
    }
    std::shared_ptr<liveengine::Engine> engine_;
    std::shared_ptr<qorvlivesrv::SessionGroup> group_;
    qorvlivesrv::SessionPtr live_;
    FlvCtxPtr flv_;
};

// Follows the gate through a whole sequence: frames 1 to 3 are skipped, key frame 5 opens it and
// frame 6 passes.
TEST_F(Live, PFramesWaitForTheKeyFrameAndNoClientGetsFrames) {
    testsupport::LogCapture log;
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", frame("cam-a", 1, i)).ok());
    EXPECT_EQ(log.Count("AudioVideoCB, did: cam-a(u1), not find IFrame, skip."), 3);
    EXPECT_FALSE(flv_->GetIfrmeStart());
    // Audio is not gated; a payload failing the AAC check is not pushed.
    auto bad = frame("cam-a", 101, 4);
    bad.Payload = {0xff, 0x00, 0xf1, 1, 2, 3, 4, 5};
    ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", bad).ok());
    EXPECT_TRUE(log.Has("AudioVideoCB, av.Seq: 4, did: cam-a, aac format error.", "warn"));
    ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", frame("cam-a", 1, 5, true)).ok());
    EXPECT_TRUE(flv_->GetIfrmeStart());
    ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", frame("cam-a", 1, 6)).ok());
    // Still 3, so neither the key frame nor the one after it was skipped.
    EXPECT_EQ(log.Count("not find IFrame"), 3);
    EXPECT_TRUE(FramesUntilMarker().empty()) << "frames of a live device reach no client";
    EXPECT_EQ(session_->AVQueue->Len(), 0u);
}

// Uses properly encoded media, because the viewer gets packets only from frames the live path can
// really package.
TEST_F(Live, AViewerGetsNothingBeforeTheKeyFrameThenTheStream) {
    const auto video = fake_media::makeH264Frames(10, 160, 120, 25);
    const auto audio = fake_media::makeAacFrames(4);
    if (video.empty() || audio.empty()) GTEST_SKIP() << "no H.264 or AAC encoder in this FFmpeg";
    auto viewer = std::make_shared<liveengine::testing::Keeper>();
    engine_->Hub().Subscribe("live/cam-a", viewer);
    auto real = [&](int32_t format, const Bytes& payload, int32_t seq, bool key) {
        auto p = frame("cam-a", format, seq, key);
        // Frames lie 40 ms apart, matching 25 a second: sequence 5 is stamped 200 ms after the
        // base.
        p.Timestamp = 1700000000000 + seq * 40;
        p.Payload = payload;
        return p;
    };
    // These three are sent ahead of the key frame and are held back; the same pictures go out
    // again below under new sequence numbers.
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", real(1, video[i], i, false)).ok());
    ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", real(101, audio[0], 4, false)).ok());
    EXPECT_TRUE(live_->IsSetASC()) << "the AAC configuration comes from the first sound";
    EXPECT_TRUE(viewer->Packets().empty()) << "nothing before the key frame";
    // The first encoded picture opens the stream, marked as key; the pictures after it depend on
    // it, so it has to lead.
    ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", real(1, video[0], 5, true)).ok());
    for (int i = 1; i < 10; ++i) ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", real(1, video[i], 5 + i, false)).ok());
    EXPECT_TRUE(viewer->WaitFor(
        [](const std::vector<liveengine::testing::Keeper::Got>& got) {
            size_t n = 0;
            // Sequence headers carry no picture and are not counted, which leaves one key frame
            // plus nine followers: ten. The wait is needed because delivery to the viewer may lag
            // behind the callback.
            for (const auto& g : got) n += g.p->typeId == flvcheck::kTagVideo && !g.p->sequenceHeader;
            return n >= 10;
        },
        30s));
}

// The live session belongs to u1, as its context was made for that user. A second user with a
// connection to the same camera may send frames, but they go neither into the stream nor into that
// user's own queue.
TEST_F(Live, AnotherUsersFramesAreDroppedAndFactoryPassesAudioOn) {
    auto other = AddSession("u2", "s2");
    AddConn(other, "cam-a");
    auto pkt = frame("cam-a", 1, 1, true);
    pkt.Userid = "u2";
    ASSERT_TRUE(cb_.AudioVideoCB("u2", "cam-a", pkt).ok());
    EXPECT_FALSE(flv_->GetIfrmeStart()) << "another user's frame does not feed the stream";
    EXPECT_EQ(other->AVQueue->Len(), 0u);

    // The fourth value is the factory switch. Two frames follow, and only the audio one reaches
    // the client, so exactly one message is expected.
    Settings{true, true, true, true}.Apply();
    ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", frame("cam-a", 1, 2, true)).ok());
    ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", frame("cam-a", 101, 3)).ok());
    const auto got = FramesUntilMarker();
    ASSERT_EQ(got.size(), 1u) << "in factory mode format 20 and up go on";
    EXPECT_NE(got[0].find("\"av_format\":101"), std::string::npos);
}

// Drives audio through a fake converter and compares the size of each request with the payload:
// 1300 bytes become 512, 512 and 276, while 1024 become two full chunks with no empty third.
TEST_F(Live, ConvertedAudioGoesToTheConverterInChunksOfAtMost512) {
    fakeaconvert::FakeAconvert conv;
    SetAudioHander(aconvert::AudioConvert::NewAConvert(conv.Path()));
    auto [link, ok] = GetRavlink("u1", "cam-a");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(AudioHander()->CreateFD("cam-a", 2, 8000, 16000, 1).ok());
    // Marks the camera-to-app direction as converting, with the same type 2 the channel was
    // created with. CloseCB later goes by these marks when it releases the channel.
    link->C2aState.store(1);
    link->C2aCtype.store(2);
    Settings audio{true, true, true, false, true};  // the converter runs
    audio.Apply();
    constexpr int32_t kG711 = 22;
    struct Case {
        size_t n;
        std::vector<size_t> chunks;
    } cases[] = {{1300, {512, 512, 276}}, {1024, {512, 512}}, {100, {100}}};
    int32_t seq = 0;
    for (const auto& c : cases) {
        // The fake keeps all requests, the channel's creation included, so the count taken here
        // separates this frame's chunks from what came before.
        const size_t before = conv.Requests().size();
        ASSERT_TRUE(cb_.AudioVideoCB("u1", "cam-a", frame("cam-a", kG711, ++seq, false, c.n)).ok()) << c.n;
        std::vector<size_t> sizes;
        auto reqs = conv.Requests();
        for (size_t i = before; i < reqs.size(); ++i) sizes.push_back(reqs[i].bytes.size());
        EXPECT_EQ(sizes, c.chunks) << c.n;
    }
    // A conversion error fails the whole callback, unlike a bad AAC frame, which is skipped with
    // success. The warning gives the full payload length, 1300, not that of the chunk.
    conv.SetConvertCode(5);
    testsupport::LogCapture log;
    auto st = cb_.AudioVideoCB("u1", "cam-a", frame("cam-a", kG711, ++seq, false, 1300));
    EXPECT_FALSE(st.ok());
    EXPECT_TRUE(log.Has("AudioVideoCB, did: cam-a, AudioHander.AConvert(payload.Len: 1300), aac: 2,", "warn"));
    EXPECT_TRUE(FramesUntilMarker().empty()) << "converted audio never reaches the client";

    // The close callback releases the marked direction's channel.
    const size_t before = conv.Requests().size();
    HandleClose().CloseCB("u1", "cam-a", link->String());
    auto reqs = conv.Requests();
    bool released = false;
    // Closing may send more than one request, so it is enough that the releasing one is among
    // those sent since the count.
    for (size_t i = before; i < reqs.size(); ++i) released = released || reqs[i].cid == 30502;
    EXPECT_TRUE(released);
    // The handler is process-wide and talks to the local fake, so it is removed before the fake is
    // destroyed.
    SetAudioHander(nullptr);
}

}  // namespace
}  // namespace pellwin::global
