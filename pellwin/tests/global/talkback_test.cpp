// Talk-back from an RTMP publisher to the camera: the per-message steps on a
// real connection to a qerpc peer camera (configuration first, ADTS framing,
// two messages to a packet, what is dropped), and the whole path with FFmpeg
// publishing at an issued name on a running live server.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "common/global/flvcheck.h"
#include "common/aconvert/aconvert.h"
#include "common/global/flvctx.h"
#include "common/global/ravlink_av.h"
#include "common/global/rtmpnotify.h"
#include "common/global/talkbackaac.h"
#include "common/global/talkbackpub.h"
#include "fake_aconvert.h"
#include "fake_media/flv_writer.h"
#include "liveengine/child.h"
#include "qorvrtsp/qorvlivesrv/adts.h"
#include "qorvrtsp/qorvlivesrv/server.h"
#include "support/dialled_camera.h"
#include "support/live_server.h"
#include "support/log_capture.h"
#include "support/session_tables.h"
#include "testsupport/wait.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;
using liveengine::testing::Child;
using liveengine::testing::TempDir;
using ostrel::testsupport::waitUntil;

constexpr uint8_t kAudio = 8, kVideo = 9;
// AAC-LC, 16 kHz (index 8), mono.
const Bytes kAsc{0x14, 0x08};

// Builds the body of an FLV audio message. The high nibble of 0xAF, 10, marks AAC; its low bits
// name 44.1 kHz stereo, which for AAC says nothing about the stream, so the 16 kHz mono of kAsc
// does not conflict. Packet type 0 announces a configuration, 1 raw AAC.
Bytes aacMessage(uint8_t packetType, const Bytes& body) {
    Bytes m{0xAF, packetType};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// Filters the peer's whole record down to the frames that carry an av part. Each call starts again
// from the first frame, so a count taken in a polling loop is a total, not what is new since the
// last call.
std::vector<qerpc_peer::Frame> avFrames(testsupport::DialledCamera& cam) {
    std::vector<qerpc_peer::Frame> out;
    for (const auto& f : cam.Camera().Peer().Frames())
        if (f.av) out.push_back(f);
    return out;
}

// The raw AAC behind each ADTS header of a payload, checking every header
// against AAC-LC mono at the rate of `samplingIndex`.
std::vector<Bytes> adtsBodies(const Bytes& payload, uint8_t samplingIndex = 8) {
    std::vector<Bytes> out;
    size_t at = 0;
    while (at < payload.size()) {
        auto h = qorvlivesrv::ReadAdtsHeader(payload.data() + at, payload.size() - at);
        EXPECT_TRUE(h.ok());
        // ASSERT_* cannot be used in a function that returns a value, so the loop is left by hand
        // before h.value() is touched.
        if (!h.ok()) break;
        EXPECT_EQ(payload[at], 0xFF);
        // 0xF6 keeps the last four sync bits and the two layer bits and ignores the MPEG version
        // bit and the no-CRC bit, so 0xF1 and 0xF9 both pass as 0xF0.
        EXPECT_EQ(payload[at + 1] & 0xF6, 0xF0) << "sync word, layer 0";
        EXPECT_EQ(h.value().AudioObjectType, 2);
        EXPECT_EQ(h.value().SamplingFrequencyIndex, samplingIndex);
        EXPECT_EQ(h.value().ChannelConfiguration, 1);
        const size_t len = h.value().FrameLength;
        EXPECT_GE(len, qorvlivesrv::kAdtsHeaderLen);
        // An ADTS length counts its own header. A length below the header size would put the
        // body's end before its start, and a length of 0 would keep the loop at the same place for
        // ever; one past the payload would read beyond it.
        if (len < qorvlivesrv::kAdtsHeaderLen || at + len > payload.size()) {
            ADD_FAILURE() << "frame length " << len << " at " << at << " of " << payload.size();
            break;
        }
        out.emplace_back(payload.begin() + at + qorvlivesrv::kAdtsHeaderLen, payload.begin() + at + len);
        at += len;
    }
    return out;
}

TEST(TalkbackAac, ConfigurationsAndFrames) {
    // ADTS has two bits for the object type less one and no room for an explicit rate. 0x14 0x08
    // reads 00010 1000 0001: type 2, index 8, one channel. 0x17 0x88 reads 00010 1111 0001, where
    // index 15 means the rate is written out, and 0x14 0x00 leaves the channel field 0.
    struct Case {
        const char* name;
        Bytes asc;
        bool ok;
    } cases[] = {
        {"AAC-LC 16 kHz mono", {0x14, 0x08}, true}, {"AAC-LC 44.1 kHz stereo", {0x12, 0x10}, true},
        {"one byte", {0x14}, false},                {"object type 0", {0x04, 0x08}, false},
        {"object type 5", {0x2C, 0x08}, false},      {"explicit rate", {0x17, 0x88}, false},
        {"no channels", {0x14, 0x00}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTalkbackAsc(c.asc.data(), c.asc.size()).ok(), c.ok) << c.name;

    auto cfg = ParseTalkbackAsc(kAsc.data(), kAsc.size());
    ASSERT_TRUE(cfg.ok());
    const Bytes body(300, 0x5A);
    auto frame = AdtsFrame(cfg.value(), body.data(), body.size());
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(adtsBodies(frame.value()), std::vector<Bytes>{body});
    const Bytes huge(8192, 1);
    EXPECT_FALSE(AdtsFrame(cfg.value(), huge.data(), huge.size()).ok()) << "past the 13-bit length";
}

// A publisher towards a camera dialled for one session, its log captured.
struct Talker {
    // Members are built in this order and destroyed in reverse: cam needs si, and pub takes ctx
    // and the link of a camera already dialled, so pub goes first at the end.
    SessionInfoPtr si = testsupport::AddSession("u1", "talker");
    testsupport::DialledCamera cam{si, "cam-talk", std::make_shared<testsupport::ClientLookupCloseCB>()};
    FlvCtxPtr ctx = std::make_shared<FlvCtx>("u1");
    testsupport::LogCapture logs;
    TalkbackPublisher pub{"cam-talk", ctx, cam.Link(), logs::DefaultLog()};
};

class Talkback : public ::testing::Test {
protected:
    void TearDown() override {
        SetAudioHander(nullptr);
        for (const auto& id : {"talker"}) SessionCache.Remove(id);
        ConnectionCache.Remove(ConnKey("u1", "cam-talk"));
    }
};

TEST_F(Talkback, TwoMessagesToAPacketFromTheConfigurationOn) {
    Talker t;
    auto& cam = t.cam;
    auto& logs = t.logs;
    auto& pub = t.pub;

    // None of these four messages may take a place in the pairing: if one did, the first packet
    // below would not begin with kAsc.
    pub.Handle(kAudio, 0, aacMessage(1, Bytes(10, 0x01)));  // raw AAC before the configuration
    pub.Handle(kAudio, 0, Bytes{0xAF});                      // too short
    pub.Handle(kVideo, 0, Bytes{0x17, 0x00, 0, 0, 0});        // not audio
    pub.Handle(kAudio, 0, aacMessage(0, Bytes{0x04, 0x08}));  // a configuration ADTS cannot carry
    EXPECT_TRUE(logs.Has("ascCtx.Unpack did: cam-talk", "error"));
    // The accepted configuration is itself sent as the first ADTS body, so five messages count:
    // kAsc, then bodies of 41, 42, 43 and 44 bytes, each filled with its own number.
    std::vector<Bytes> sent{kAsc};
    pub.Handle(kAudio, 20, aacMessage(0, kAsc));
    for (uint8_t i = 1; i <= 4; ++i) {
        const Bytes body(40 + i, i);
        sent.push_back(body);
        pub.Handle(kAudio, 20 + 20 * i, aacMessage(1, body));
    }
    // Messages 1+2 and 3+4; the fifth waits for its partner.
    std::vector<qerpc_peer::Frame> got;
    ASSERT_TRUE(waitUntil([&] { return (got = avFrames(cam)).size() >= 2; }, 30s));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(adtsBodies(got[0].payload), (std::vector<Bytes>{sent[0], sent[1]}));
    EXPECT_EQ(adtsBodies(got[1].payload), (std::vector<Bytes>{sent[2], sent[3]}));
    EXPECT_EQ(got[0].av->format, 101);
    cam.Link()->WithTalkbackAudio([&](uauser::Ravlink::TalkbackAudio& a) {
        EXPECT_EQ(a.AudioIdx, 5);
        EXPECT_EQ(adtsBodies(a.AudioCache), std::vector<Bytes>{sent[4]});
        return 0;
    });
}

// A camera whose talk-back wants another codec: each frame goes through the
// converter on the device's channel of the camera's type, and a failed or
// empty conversion loses that message without taking a place in the pairing.
TEST_F(Talkback, ConvertedFramesGoOutInTheCamerasFormat) {
    Talker t;
    auto& cam = t.cam;
    auto& logs = t.logs;
    auto& pub = t.pub;
    constexpr int64_t kCtype = 3, kHandle = 0x21;
    constexpr int32_t kFormat = 22;
    // These three fields of the link turn this camera's talk-back to the converter, on channel
    // type 3, and give the packets format 22 in place of 101.
    cam.Link()->C2dState.store(1);
    cam.Link()->C2dCtype.store(kCtype);
    cam.Link()->TalkbackFormat.store(kFormat);
    // Reads the pairing count through the link's accessor. It starts at -1 so that a callback that
    // never ran cannot pass for a count of 0.
    auto audioIdx = [&] {
        int idx = -1;
        cam.Link()->WithTalkbackAudio([&](uauser::Ravlink::TalkbackAudio& a) {
            idx = a.AudioIdx;
            return false;
        });
        return idx;
    };
    auto cfg = ParseTalkbackAsc(kAsc.data(), kAsc.size());
    ASSERT_TRUE(cfg.ok());
    auto adts = [&](const Bytes& body) {
        auto f = AdtsFrame(cfg.value(), body.data(), body.size());
        EXPECT_TRUE(f.ok());
        return f.ok() ? f.value() : Bytes{};
    };

    // With no converter the configuration message is lost and the count stays 0, yet the
    // configuration itself is kept: the raw messages below are framed without sending it again.
    pub.Handle(kAudio, 20, aacMessage(0, kAsc));
    EXPECT_TRUE(logs.Has("conn.AACC2DHandle.Append(cam-talk), no audio converter.", "warn"));
    EXPECT_EQ(audioIdx(), 0);

    fakeaconvert::FakeAconvert service;
    SetAudioHander(aconvert::AudioConvert::NewAConvert(service.Path()));
    // The handle has to be set before CreateFD, since the channel opened there is the one whose
    // output is compared with Transform(kHandle, ...) at the end. The channel is opened for the
    // same device and type that the link carries.
    service.SetNextHandle(kHandle);
    ASSERT_TRUE(AudioHander()->CreateFD("cam-talk", kCtype, 16000, 8000, 1).ok());

    const Bytes first(30, 0x11), failed(31, 0x22), empty(32, 0x33), second(33, 0x44);
    pub.Handle(kAudio, 40, aacMessage(1, first));
    EXPECT_EQ(audioIdx(), 1);
    service.SetConvertCode(5);
    pub.Handle(kAudio, 60, aacMessage(1, failed));
    EXPECT_TRUE(logs.Has("conn.AACC2DHandle.Append(cam-talk), AConvert(cam-talk, 3)", "warn"));
    EXPECT_EQ(audioIdx(), 1) << "a failed conversion takes no place";
    service.SetConvertCode(0);
    service.SetConvertEmpty(true);
    pub.Handle(kAudio, 80, aacMessage(1, empty));
    EXPECT_EQ(audioIdx(), 1) << "an empty conversion takes no place";
    service.SetConvertEmpty(false);
    pub.Handle(kAudio, 100, aacMessage(1, second));
    EXPECT_EQ(audioIdx(), 2);

    std::vector<Bytes> converted;
    // Four requests are expected though two messages were lost, because the loss happens after the
    // converter has been asked. The configuration is absent: it came before there was a converter.
    for (const auto& r : service.Requests())
        if (r.cid == 30503) converted.push_back(r.bytes);
    EXPECT_EQ(converted, (std::vector<Bytes>{adts(first), adts(failed), adts(empty), adts(second)}))
        << "the converter sees each message's ADTS frame";

    std::vector<qerpc_peer::Frame> got;
    ASSERT_TRUE(waitUntil([&] { return !(got = avFrames(cam)).empty(); }, 30s));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].av->format, kFormat);
    Bytes want = fakeaconvert::FakeAconvert::Transform(kHandle, adts(first));
    const Bytes tail = fakeaconvert::FakeAconvert::Transform(kHandle, adts(second));
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(got[0].payload, want);
}

TEST_F(Talkback, FfmpegPublishingAtTheIssuedNameReachesTheCamera) {
    testsupport::LiveServer live({qorvlivesrv::WithPublishAdmission(RtmpPublishAdmission()),
                                  qorvlivesrv::WithNotifyOnPubStart(LiveOnPubStart),
                                  qorvlivesrv::WithNotifyOnPubStop(LiveOnPubStop)});
    ASSERT_TRUE(live.up);
    // live is a local of this test, so this global and the pull address are cleared again before
    // it goes out of scope.
    SetLiveSessions(live.srv->Session);
    const std::string port = std::to_string(live.srv->baseServer->RtmpPort());
    SetTalkbackPullAddr(":" + port);

    auto si = testsupport::AddSession("u1", "talker");
    testsupport::DialledCamera cam(si, "cam-talk", std::make_shared<testsupport::ClientLookupCloseCB>());
    auto made = live.srv->Session->CreateSession("cam-talk", "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(made.ok());
    auto ctx = std::make_shared<FlvCtx>("u1");
    ctx->SetFlvCtx(*made.value());
    const std::string name = "cam-talk_00112233445566778899aabbccddeeff";
    ctx->IssueRtmpStream(name);

    testsupport::LogCapture logs;
    // The issued name is the device id, one underscore and a suffix. The first bad name has no
    // underscore and the second has two; both are logged as errors.
    for (const char* bad : {"camtalk", "cam_talk_x"}) {
        liveengine::hub::SessionEventInfo info;
        info.StreamName = bad;
        LiveOnPubStart(info);
        EXPECT_TRUE(logs.Has(std::string("unkown rtmp pub stream: ") + bad, "error"));
    }

    TempDir dir;
    const std::string file = dir.path + "/talk.flv";
    fake_media::FlvSettings fs;
    fs.video = false;
    fs.seconds = 60;
    // 16000 Hz is sampling index 8, the value adtsBodies checks for when no other is passed.
    fs.audioRate = 16000;
    std::string error;
    ASSERT_TRUE(fake_media::writeFlv(file, fs, error)) << error;
    Child ffmpeg(live.publishArgs(file, name), dir.path, "publish");
    ASSERT_TRUE(ffmpeg.Started());
    ASSERT_TRUE(waitUntil([&] { return ctx->HasRtmpPub(name) && RunningTalkbackTasks() == 1; }, 60s));
    std::vector<qerpc_peer::Frame> got;
    ASSERT_TRUE(waitUntil([&] { return (got = avFrames(cam)).size() >= 3; }, 60s));
    for (const auto& f : got) {
        EXPECT_EQ(f.av->format, 101);
        EXPECT_EQ(adtsBodies(f.payload).size(), 2u);
    }

    liveengine::hub::SessionEventInfo stop;
    stop.StreamName = name;
    // The stop is reported by a direct call with only the name filled in. The task need not have
    // ended when the call returns, hence the wait.
    LiveOnPubStop(stop);
    EXPECT_TRUE(waitUntil([&] { return RunningTalkbackTasks() == 0; }, 60s));
    EXPECT_FALSE(ctx->HasRtmpPub(name));
    live.srv->Session->CloseSession("cam-talk");
    SetLiveSessions(nullptr);
    SetTalkbackPullAddr("");
}

}  // namespace
}  // namespace pellwin::global
