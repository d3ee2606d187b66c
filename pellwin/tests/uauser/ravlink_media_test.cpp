// Media both ways on a LAN camera connection: FFmpeg-made H.264 and AAC
// frames from the camera to the session's callback with every field and
// their detection descriptions, and talk-back through the paced queue.
#include <gtest/gtest.h>

#include "ai.pb.h"
#include "fake_media/media_source.h"
#include "pbjson/encode.h"
#include "ravlink_support.h"

namespace pellwin::uauser::testing {
namespace {

using ostrel::testsupport::waitUntil;

Bytes wire(const google::protobuf::Message& m) {
    std::string s = m.SerializeAsString();
    return Bytes(s.begin(), s.end());
}

struct Connected {
    std::shared_ptr<RecordingSdkCB> sdk = std::make_shared<RecordingSdkCB>();
    ConfigPtr conf;
    LanCamera camera;
    LocalDevs local;
    RavlinkPtr link;

    explicit Connected(const std::string& did, const std::string& kit = kNewKit)
        : conf(TestConfig(sdk)), camera(did, kit) {
        local.SetDevs({camera.dev});
        link = NewRavlink(conf, std::make_shared<ConnCache>(conf), did, nullptr);
        auto r = link->LanDailByDid(local);
        EXPECT_TRUE(r.ok()) << r.error().text();
        if (camera.switches) EXPECT_TRUE(camera.WaitSwitchedKey());
    }
    ~Connected() { (void)link->Close(); }
};

TEST(RavlinkMedia, CameraFramesReachTheSessionInOrder) {
    const auto video = fake_media::makeH264Frames(200, 160, 120, 25);
    const auto audio = fake_media::makeAacFrames(100);
    if (video.empty() || audio.empty()) GTEST_SKIP() << "no H.264 or AAC encoder in this FFmpeg";
    Connected c("cam-media");

    AIDesc desc;
    auto* obj = desc.add_objs();
    obj->set_obj_type(2);
    obj->add_obj_id("p-1");
    obj->add_axis(10);
    obj->add_axis(20);
    const Bytes descWire = wire(desc);
    const std::string descJson = pbjson::ToJson(desc).value();
    const Bytes garbage{0xff, 0xff, 0xff};

    std::vector<qerpc_peer::AvOut> sent;
    size_t v = 0, a = 0;
    for (int i = 0; i < 300; ++i) {
        qerpc_peer::AvOut f;
        const bool isAudio = i % 3 == 2;
        f.payload = isAudio ? audio[a++] : video[v++];
        f.format = isAudio ? 101 : 1;
        f.keyFrame = !isAudio && (v - 1) % 25 == 0;
        f.channel = isAudio ? 0 : 1;
        f.seq = static_cast<uint64_t>(i + 1);
        f.timestamp = 1700000000000ull + static_cast<uint64_t>(i) * 40;
        f.source = 1;
        switch (i % 4) {
        case 1: f.ext = descWire; break;
        case 2: f.ext = Bytes(); break;
        case 3: f.ext = garbage; break;
        default: break;
        }
        ASSERT_EQ(c.camera.cam->SendAV(f), 1);
        sent.push_back(f);
    }
    ASSERT_TRUE(waitUntil([&] { return c.sdk->FrameCount() >= 300; }, 60000));
    const auto got = c.sdk->Frames();
    ASSERT_EQ(got.size(), 300u);
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& g = got[i];
        const auto& s = sent[i];
        EXPECT_EQ(g.Did, "cam-media");
        EXPECT_EQ(g.Userid, "user-1");
        EXPECT_EQ(g.AVIFrame, s.keyFrame ? 1 : 0);
        EXPECT_EQ(g.AVFormat, s.format);
        EXPECT_EQ(g.AVChannel, static_cast<int32_t>(s.channel));
        EXPECT_EQ(g.AVSeq, static_cast<int32_t>(s.seq));
        EXPECT_EQ(g.Timestamp, static_cast<int64_t>(s.timestamp));
        EXPECT_EQ(g.Payload, s.payload);
        if (s.ext) EXPECT_EQ(g.Source, 1);
        const std::string wantJson = !s.ext || s.ext->empty() ? "{}" : *s.ext == garbage ? "" : descJson;
        EXPECT_EQ(g.ExtJSON, wantJson);
        if (s.ext) EXPECT_EQ(g.ExtData, *s.ext);
    }
    EXPECT_EQ(c.sdk->Users().front(), "user-1/cam-media");
    EXPECT_EQ(c.link->State(), Ravlink::kStateConnected) << "bad descriptions leave the connection up";
}

TEST(RavlinkMedia, UndecryptableFrameIsDroppedConnectionStays) {
    // Under the default key media arrive undecrypted and are decrypted by
    // the handler, which sees the impossible length.
    Connected c("cam-bad", kOldKit);
    Bytes body{0x01, 0x03, 0x00, 0x05, 0x00, 0x20};  // format 1, cipher 3, channel 0, seq 5, ts 0, 32 encrypted
    body.insert(body.end(), 16, 0xab);                // but 16 bytes of payload
    Bytes frame{0x68, static_cast<uint8_t>(body.size())};
    frame.insert(frame.end(), body.begin(), body.end());
    ASSERT_EQ(c.camera.cam->Peer().SendFrame(frame), 1);
    qerpc_peer::AvOut good;
    good.format = 1;
    good.seq = 6;
    good.payload = Bytes(32, 7);
    ASSERT_EQ(c.camera.cam->SendAV(good), 1);
    ASSERT_TRUE(waitUntil([&] { return c.sdk->FrameCount() >= 1; }));
    const auto got = c.sdk->Frames();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].AVSeq, 6);
    EXPECT_EQ(got[0].Payload, good.payload);
    EXPECT_EQ(c.link->State(), Ravlink::kStateConnected);
}

TEST(RavlinkMedia, TalkbackThroughTheQueueKeepsOrder) {
    Connected c("cam-talk");
    // Fewer than the audio queue holds, so none is dropped while pacing.
    const auto audio = fake_media::makeAacFrames(20);
    if (audio.empty()) GTEST_SKIP() << "no AAC encoder in this FFmpeg";
    for (size_t i = 0; i < audio.size(); ++i) {
        CallAVPacket p;
        p.AVFormat = 101;
        p.Timestamp = static_cast<int64_t>(i) * 20;
        p.Payload = audio[i];
        ASSERT_TRUE(c.link->WriteAVQueue(p).ok());
    }
    std::vector<qerpc_peer::Frame> got;
    ASSERT_TRUE(c.camera.cam->Peer().WaitFrames(
        [&](const std::vector<qerpc_peer::Frame>& fs) {
            got.clear();
            for (const auto& f : fs)
                if (f.av) got.push_back(f);
            return got.size() >= audio.size();
        },
        30s));
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(got[i].payload, audio[i]) << i;
        EXPECT_EQ(got[i].av->timestamp, i * 20) << i;
        EXPECT_EQ(got[i].av->format, 101);
    }
    EXPECT_EQ(c.link->QueueDrops(), 0u);
}

}  // namespace
}  // namespace pellwin::uauser::testing
