// Data sent to the camera over the HTTP routes: A/V packets of the client's
// talk path in order and intact, customer data and file pieces; and the
// camera's audio conversions opened by the audio and talk-back starts.
#include "camera_endpoints.h"
#include "common/aconvert/aconvert.h"
#include "common/global/ravlink_av.h"
#include "support/process_converter.h"

namespace pellwin::httpc_test {
namespace {

class CameraData : public CameraEndpoints {
protected:
    std::vector<qerpc_peer::Frame> framesOf(const Opened& o, packets::PacketKind kind, size_t atLeast) {
        std::vector<qerpc_peer::Frame> out;
        EXPECT_TRUE(o.cam->Peer().WaitFrames(
            [&](const std::vector<qerpc_peer::Frame>& fs) {
                size_t n = 0;
                for (const auto& f : fs) n += f.kind == kind;
                return n >= atLeast;
            },
            30s));
        for (const auto& f : o.cam->Peer().Frames())
            if (f.kind == kind) out.push_back(f);
        return out;
    }
};

TEST_F(CameraData, WriteAVDataRefusesBeforeItLooksForTheCamera) {
    auto o = open("cd-refuse");
    Client c(agent());
    Envelope e = c.Command("WriteAVData", R"({"session_id":"s-nobody"})");
    EXPECT_EQ(e.result, 120u);
    EXPECT_EQ(e.errorMsg, "SessionId: s-nobody, 不存在");
    e = c.Command("WriteAVData", Sprintf(R"({"session_id":"%s"})", o.sid));
    EXPECT_EQ(e.result, 104u);
    EXPECT_EQ(e.errorMsg, "Av 不能为空");
    e = c.Command("WriteAVData", Sprintf(R"({"session_id":"%s","av":{"did":"cd-elsewhere","payload":"AQ=="}})", o.sid));
    EXPECT_EQ(e.result, 15100u);
    EXPECT_EQ(e.errorMsg, "did: cd-elsewhere, 连接未建立");
    EXPECT_EQ(framesOf(o, packets::PacketKind::AV, 0).size(), 0u);
}

TEST_F(CameraData, APacketsOfTheTalkPathArriveInOrderAndIntact) {
    auto o = open("cd-av");
    Client c(agent());
    constexpr int kPackets = 100;
    std::vector<Bytes> payloads;
    for (int i = 0; i < kPackets; ++i) {
        Bytes p(4096);
        for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<uint8_t>((k * 7 + static_cast<size_t>(i)) & 0xff);
        payloads.push_back(p);
        const Envelope e = c.Command(
            "WriteAVData",
            Sprintf(R"({"session_id":"%s","av":{"did":"%s","iframe":%s,"av_format":102,"av_channel":1,)"
                    R"("av_seq":%d,"timestamp_ms":%d,"payload":"%s"}})",
                    o.sid, o.did, i % 10 == 0 ? "true" : "false", i + 1, 1700000000000LL + i * 20, Base64(p)));
        ASSERT_EQ(e.result, 0u) << i << ": " << e.errorMsg;
        EXPECT_EQ(e.body, "{}");
    }
    const auto avs = framesOf(o, packets::PacketKind::AV, kPackets);
    ASSERT_EQ(avs.size(), static_cast<size_t>(kPackets));
    for (int i = 0; i < kPackets; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(avs[i].av);
        EXPECT_EQ(avs[i].seq, static_cast<uint64_t>(i + 1));
        EXPECT_EQ(avs[i].av->keyFrame, i % 10 == 0 ? 1 : 0);
        EXPECT_EQ(avs[i].av->format, 102);
        EXPECT_EQ(avs[i].av->channel, 1u);
        EXPECT_EQ(avs[i].av->timestamp, static_cast<uint64_t>(1700000000000LL + i * 20));
        EXPECT_EQ(avs[i].payload, payloads[i]);
    }
}

TEST_F(CameraData, CustomerDataAndFilePiecesReachTheCamera) {
    auto o = open("cd-data");
    Client c(agent());
    const Bytes custom{0x00, 0x7f, 0x80, 0xff, 0x10};
    Envelope e = c.Command("WriteCustomerData", body(o, Sprintf(R"("payload":"%s")", Base64(custom))));
    ASSERT_EQ(e.result, 0u) << e.errorMsg;
    EXPECT_EQ(e.body, "{}");
    const auto customs = framesOf(o, packets::PacketKind::Customer, 1);
    ASSERT_EQ(customs.size(), 1u);
    EXPECT_EQ(customs[0].payload, custom);

    const Bytes piece(3000, 0x5a);
    e = c.Command("WriteFileData", body(o, Sprintf(R"("fileid":77,"offset":8192,"payload":"%s")", Base64(piece))));
    ASSERT_EQ(e.result, 0u) << e.errorMsg;
    const auto files = framesOf(o, packets::PacketKind::File, 1);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0].file);
    EXPECT_EQ(files[0].file->fileId, 77u);
    EXPECT_EQ(files[0].file->offset, 8192u);
    EXPECT_EQ(files[0].payload, piece);

    closeLinkKeepListed(o);
    const struct {
        const char* command;
        std::string body;
        const char* text;
    } closed[] = {
        {"WriteAVData", Sprintf(R"({"session_id":"%s","av":{"did":"%s","payload":"AQ=="}})", o.sid, o.did),
         "conn.WriteAVData(), 当前连接已经断开"},
        {"WriteCustomerData", body(o, R"("payload":"AQ==")"), "conn.WriteCustomerData(), 当前连接已经断开"},
        {"WriteFileData", body(o, R"("fileid":1,"payload":"AQ==")"), "conn.WriteFileData(), 当前连接已经断开"},
    };
    for (const auto& k : closed) {
        SCOPED_TRACE(k.command);
        const Envelope f = c.Command(k.command, k.body);
        EXPECT_EQ(f.result, 49u);
        EXPECT_EQ(f.errorMsg, k.text);
    }
}

TEST_F(CameraData, AHugePacketIsRefusedWithoutHarm) {
    auto o = open("cd-huge");
    Client c(agent());
    const std::string big = Base64(Bytes(16u << 20, 0x33));
    const Envelope e = c.Command(
        "WriteAVData", Sprintf(R"({"session_id":"%s","av":{"did":"%s","av_format":102,"payload":"%s"}})", o.sid,
                               o.did, big));
    EXPECT_NE(e.result, 0u);
    EXPECT_FALSE(e.errorMsg.empty());
    // The link still carries the next packet.
    const Envelope next = c.Command(
        "WriteAVData", Sprintf(R"({"session_id":"%s","av":{"did":"%s","av_seq":2,"payload":"AQ=="}})", o.sid, o.did));
    EXPECT_EQ(next.result, 0u) << next.errorMsg;
}

using Converter = testsupport::ProcessConverter;

TEST_F(CameraData, AudioAndTalkbackStartsOpenTheirConversions) {
    const struct {
        const char* command;
        uint64_t camId;
        int codec, rate;
        const char* more;
        std::vector<int64_t> open;  // kind, rate in, rate out, channels; empty: none
    } rows[] = {
        {"ConnAudioPlay", 2614, 121, 8000, "", {0, 8000, 16000, 1}},
        {"ConnAudioPlay", 2614, 21, 8000, "", {2, 8000, 8000, 1}},
        {"ConnAudioPlay", 2614, 101, 16000, "", {}},
        {"ConnTalkbackPlay", 2616, 121, 8000, "", {50, 48000, 8000, 1}},
        {"ConnTalkbackPlay", 2616, 21, 8000, R"(,"rate":22050)", {52, 22050, 8000, 1}},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(Sprintf("%s %d/%d", r.command, r.codec, r.rate));
        Converter conv;
        auto o = open(Sprintf("cd-conv-%d", ++n));
        answer(o, r.camId, Sprintf(R"({"code":0,"codec":%d,"rate":%d,"bit":16,"track":1})", r.codec, r.rate));
        Client c(agent());
        const Envelope e = c.Command(r.command, body(o, Sprintf(R"("channel":1%s)", r.more)));
        ASSERT_EQ(e.result, 0u) << e.errorMsg;
        const auto opens = conv.opens();
        auto link = testsupport::StoredLink(kUser, o.did);
        ASSERT_NE(link, nullptr);
        const bool audio = std::string(r.command) == "ConnAudioPlay";
        const int state = audio ? link->C2aState.load() : link->C2dState.load();
        if (r.open.empty()) {
            EXPECT_TRUE(opens.empty());
            EXPECT_EQ(state, 0);
            continue;
        }
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0], r.open);
        EXPECT_EQ(state, 1);
        EXPECT_EQ(audio ? link->C2aCtype.load() : link->C2dCtype.load(), r.open[0]);
    }
}

TEST_F(CameraData, AConverterRefusingTheOpenLeavesNoMark) {
    int warned = 0;
    for (const char* command : {"ConnAudioPlay", "ConnTalkbackPlay"}) {
        SCOPED_TRACE(command);
        Converter conv;
        conv.service.Script(fakeaconvert::Action::NoInteger);
        auto o = open(Sprintf("cd-refused-%s", command));
        const bool audio = std::string(command) == "ConnAudioPlay";
        answer(o, audio ? 2614 : 2616, R"({"code":0,"codec":121,"rate":8000,"bit":16,"track":1})");
        Client c(agent());
        const Envelope e = c.Command(command, body(o, R"("channel":1)"));
        EXPECT_EQ(e.result, 0u) << "the camera's audio runs; only the conversion failed";
        EXPECT_TRUE(logs.WaitFor("audioConvert, global.AudioHander.CreateFD(), ", 30s, ++warned, "warn"));
        auto link = testsupport::StoredLink(kUser, o.did);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(audio ? link->C2aState.load() : link->C2dState.load(), 0);
    }
}

}  // namespace
}  // namespace pellwin::httpc_test
