// The IoT command hand-over and the data written to a camera: A/V packets,
// file chunks and custom data, and the A/V record mapping both ways.
#include <gtest/gtest.h>

#include <limits>

#include "ExecIOTCMD.pb.h"
#include "GetAVQueue.pb.h"
#include "WriteAVData.pb.h"
#include "baselib/common/format.h"
#include "logic/avpacketmap.h"
#include "logic/lconnexeciotcmd.h"
#include "logic/lwriteavdata.h"
#include "logic/lwritecustomerdata.h"
#include "logic/lwritefiledata.h"
#include "logic_rig.h"
#include "pbjson/text.h"

namespace pellwin::logic::testing {
namespace {

using namespace std::chrono_literals;

ConnExecIOTCMD::Req iotRequest(const std::string& did) {
    ConnExecIOTCMD::Req req;
    req.set_did(did);
    auto* iot = req.mutable_iot_cmds();
    iot->set_seq(3);
    auto* cmd = iot->add_cmds();
    cmd->set_cid(1201);
    cmd->add_pint(-5);
    cmd->add_pfloat(1.5f);
    cmd->add_pfloat(-0.25f);
    cmd->add_pstr("lamp");
    cmd->set_pbs(std::string("\x00\x01\xfe", 3));
    req.mutable_ttcmd()->set_ttid(9);
    return req;
}

TEST(LogicIOT, CommandsTravelBothWaysWithoutTheTimeTask) {
    LogicCamera c("cam-iot");
    c.cam.Answer(2780, R"({"iot_cmds":{"seq":3,"cmds":[{"cid":1201,"pfloat":[2.5,0.125],"pbs":"/wA="}],"ans":true}})");
    auto req = iotRequest(c.did);
    Outcome out = Invoke(&LConnExecIOTCMD, c.ctx, req);
    ASSERT_EQ(out.code, 0u) << out.error.value_or("");
    EXPECT_EQ(out.reply,
              R"(iot_cmds { cmds { cid: 1201 pfloat: 2.5 pfloat: 0.125 pbs: "\377\000" } seq: 3 ans: true })")
        << "no time task in the reply";

    ExecIOTCMD::Req sent;
    const Bytes p = c.cam.Requests(2780).back().frame.payload;
    ASSERT_TRUE(sent.ParseFromArray(p.data(), static_cast<int>(p.size())));
    EXPECT_EQ(sent.iot_cmds().SerializeAsString(), req.iot_cmds().SerializeAsString());
}

TEST(LogicIOT, FailuresOfEachStep) {
    LogicCamera c("cam-iot-fail");
    // A float the JSON form cannot write stops the command at home.
    auto bad = iotRequest(c.did);
    bad.mutable_iot_cmds()->mutable_cmds(0)->add_pfloat(std::numeric_limits<float>::infinity());
    const size_t before = c.cam.RequestCount(2780);
    Outcome unencodable = Invoke(&LConnExecIOTCMD, c.ctx, bad);
    EXPECT_EQ(unencodable.code, 99u);
    EXPECT_EQ(unencodable.error.value_or("").rfind("json.Marshal(req.IotCmds), ", 0), 0u)
        << unencodable.error.value_or("");
    EXPECT_EQ(c.cam.RequestCount(2780), before);

    // The camera's refusal names the command in its log form.
    c.cam.Answer(2780, "{}", 5);
    auto req = iotRequest(c.did);
    Outcome refused = Invoke(&LConnExecIOTCMD, c.ctx, req);
    EXPECT_EQ(refused.code, 49u);
    EXPECT_EQ(refused.error.value_or(""),
              Sprintf("conn.ExecIOTCMD(%s), ExecIOTCMD, Code: 5", pbjson::String(req.iot_cmds())));
    EXPECT_EQ(refused.reply, "");

    // An answer the camera cannot have meant: a float no JSON holds.
    ExecIOTCMD::Resp inf;
    inf.mutable_iot_cmds()->add_cmds()->add_pfloat(std::numeric_limits<float>::infinity());
    qerpc_peer::Reply odd;
    const std::string wire = inf.SerializeAsString();
    odd.payload = Bytes(wire.begin(), wire.end());
    c.cam.cam().Script(2780, odd);
    Outcome unreadable = Invoke(&LConnExecIOTCMD, c.ctx, req);
    EXPECT_EQ(unreadable.code, 49u);
    EXPECT_NE(unreadable.error.value_or("").find("json.Marshal(resp), "), std::string::npos)
        << unreadable.error.value_or("");

    // No command to carry: refused before the camera; an answer that
    // carries none is no answer to it.
    auto none = iotRequest(c.did);
    none.clear_iot_cmds();
    const size_t sentBefore = c.cam.RequestCount(2780);
    Outcome empty = Invoke(&LConnExecIOTCMD, c.ctx, none);
    EXPECT_EQ(empty.code, 102u);
    EXPECT_EQ(empty.error.value_or(""), "req.IotCmds 不能为空");
    EXPECT_EQ(c.cam.RequestCount(2780), sentBefore);
    c.cam.Answer(2780, "{}");
    Outcome bare = Invoke(&LConnExecIOTCMD, c.ctx, req);
    EXPECT_EQ(bare.code, 49u);
    EXPECT_EQ(bare.error.value_or(""), "ExecIOTCMD, answer without iot_cmds");
    EXPECT_EQ(bare.reply, "");
    EXPECT_EQ(c.cam.RequestCount(2780), sentBefore + 1);

    // A text that is no answer record.
    for (const char* text : {"not json", R"({"iot_cmds":7})"}) {
        auto r = ReadIOTAnswer("cam-x", text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().text().rfind("did: cam-x, json.Unmarshal([]byte(lval), ExecIOTCMD.Resp), ", 0), 0u)
            << r.error().text();
    }
}

std::vector<qerpc_peer::Frame> framesOf(LogicCamera& c, packets::PacketKind kind, size_t n) {
    std::vector<qerpc_peer::Frame> out;
    EXPECT_TRUE(c.cam.cam().Peer().WaitFrames(
        [&](const std::vector<qerpc_peer::Frame>& fs) {
            out.clear();
            for (const auto& f : fs)
                if (f.kind == kind) out.push_back(f);
            return out.size() >= n;
        },
        20s));
    return out;
}

TEST(LogicWrites, PacketsReachTheCameraOfTheirDevice) {
    LogicCamera c("cam-writes");
    WriteAVData::Req av;
    auto* pkt = av.mutable_av();
    pkt->set_did(c.did);
    pkt->set_iframe(true);
    pkt->set_av_format(5);
    pkt->set_av_channel(2);
    pkt->set_av_seq(41);
    pkt->set_timestamp_ms(1700000000123);
    pkt->set_source(2);  // a recording: its file id goes along
    pkt->set_file_id(66);
    pkt->set_payload("frame-bytes");
    pkt->set_ext_data("ext");
    Outcome sent = Invoke(&LWriteAVData, c.ctx, av);
    ASSERT_EQ(sent.code, 0u) << sent.error.value_or("");
    auto avs = framesOf(c, packets::PacketKind::AV, 1);
    ASSERT_EQ(avs.size(), 1u);
    ASSERT_TRUE(avs[0].av);
    EXPECT_EQ(avs[0].av->keyFrame, 1);
    EXPECT_EQ(avs[0].av->format, 5);
    EXPECT_EQ(avs[0].av->channel, 2u);
    EXPECT_EQ(avs[0].seq, 41u);
    EXPECT_EQ(avs[0].av->timestamp, 1700000000123u);
    EXPECT_EQ(avs[0].av->source, 2);
    EXPECT_EQ(avs[0].av->fileId, 66u);
    EXPECT_EQ(std::string(avs[0].payload.begin(), avs[0].payload.end()), "frame-bytes");
    EXPECT_EQ(std::string(avs[0].av->extData.begin(), avs[0].av->extData.end()), "ext");

    WriteFileData::Req file;
    file.set_did(c.did);
    file.set_fileid(12);
    file.set_offset(4096);
    file.set_payload("chunk");
    Outcome wrote = Invoke(&LWriteFileData, c.ctx, file);
    ASSERT_EQ(wrote.code, 0u) << wrote.error.value_or("");
    auto files = framesOf(c, packets::PacketKind::File, 1);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0].file);
    EXPECT_EQ(files[0].file->fileId, 12u);
    EXPECT_EQ(files[0].file->offset, 4096u);
    EXPECT_EQ(files[0].file->encLength, 0u) << "file data goes in the clear";
    EXPECT_EQ(std::string(files[0].payload.begin(), files[0].payload.end()), "chunk");

    WriteCustomerData::Req custom;
    custom.set_did(c.did);
    custom.set_payload("custom");
    Outcome given = Invoke(&LWriteCustomerData, c.ctx, custom);
    ASSERT_EQ(given.code, 0u) << given.error.value_or("");
    auto customs = framesOf(c, packets::PacketKind::Customer, 1);
    ASSERT_EQ(customs.size(), 1u);
    EXPECT_EQ(std::string(customs[0].payload.begin(), customs[0].payload.end()), "custom");
}

TEST(LogicWrites, FailuresNameTheirStep) {
    LogicCamera c("cam-writes-fail");
    // The packet's own did decides, whatever else the request holds.
    WriteAVData::Req av;
    av.mutable_av()->set_did("cam-elsewhere");
    Outcome nowhere = Invoke(&LWriteAVData, c.ctx, av);
    EXPECT_EQ(nowhere.code, 15100u);
    EXPECT_EQ(nowhere.error.value_or(""), "did: cam-elsewhere, 没有发现连接");

    ASSERT_TRUE(c.cam.link->Close().ok());
    av.mutable_av()->set_did(c.did);
    WriteFileData::Req file;
    file.set_did(c.did);
    WriteCustomerData::Req custom;
    custom.set_did(c.did);
    struct {
        Outcome out;
        const char* text;
    } cases[] = {
        {Invoke(&LWriteAVData, c.ctx, av), "conn.WriteAVData(), 当前连接已经断开"},
        {Invoke(&LWriteFileData, c.ctx, file), "conn.WriteFileData(), 当前连接已经断开"},
        {Invoke(&LWriteCustomerData, c.ctx, custom), "conn.WriteCustomerData(), 当前连接已经断开"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(tc.out.code, 49u) << tc.text;
        EXPECT_EQ(tc.out.error.value_or(""), tc.text);
    }
}

template <typename ApiPacket>
void expectRoundTrip(const uauser::CallAVPacket& in) {
    ApiPacket api;
    AVPacketFromCall(in, &api);
    const uauser::CallAVPacket back = AVPacketToCall(api);
    EXPECT_EQ(back.Did, in.Did);
    EXPECT_EQ(back.AVIFrame, in.AVIFrame);
    EXPECT_EQ(back.AVFormat, in.AVFormat);
    EXPECT_EQ(back.AVChannel, in.AVChannel);
    EXPECT_EQ(back.AVSeq, in.AVSeq);
    EXPECT_EQ(back.Timestamp, in.Timestamp);
    EXPECT_EQ(back.Source, in.Source);
    EXPECT_EQ(back.FileID, in.FileID);
    EXPECT_EQ(back.Payload, in.Payload);
    EXPECT_EQ(back.ExtData, in.ExtData);
    EXPECT_EQ(back.ExtJSON, in.ExtJSON);
    EXPECT_EQ(back.Userid, "") << "the user id is not carried";
}

TEST(LogicAVMapping, RecordsRoundTripFieldForField) {
    for (int32_t iframe : {0, 1}) {
        SCOPED_TRACE(iframe);
        uauser::CallAVPacket in;
        in.Did = "cam-map";
        in.AVIFrame = iframe;
        in.AVFormat = 101;
        in.AVChannel = 3;
        in.AVSeq = 65535;
        in.Timestamp = -7;
        in.Source = 2;
        in.FileID = 0x8000000000000001ull;
        in.Payload = Bytes{0, 1, 2};
        in.ExtData = Bytes{9};
        in.ExtJSON = R"({"k":1})";
        in.Userid = "user-1";
        expectRoundTrip<WriteAVData::AudioVideoPacket>(in);
        expectRoundTrip<GetAVQueue::AudioVideoPacket>(in);
    }
    // Any positive key-frame marker reads as a key frame.
    uauser::CallAVPacket two;
    two.AVIFrame = 2;
    GetAVQueue::AudioVideoPacket api;
    AVPacketFromCall(two, &api);
    EXPECT_TRUE(api.iframe());
    EXPECT_EQ(AVPacketToCall(api).AVIFrame, 1);
}

}  // namespace
}  // namespace pellwin::logic::testing
