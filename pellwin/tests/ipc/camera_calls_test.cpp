// ctest-labels: tsan
// Calls of the camera command clients against the camera mode of the qerpc
// peer over real connections: codes, undecodable and mixed-up answers, the
// handler hooks, the unregistered timed-task command and many callers.
#include <gtest/gtest.h>

#include "CustomCmd.qerpc.h"
#include "ExecIOTCMD.qerpc.h"
#include "ExecTimetaskCMD.qerpc.h"
#include "LanAuth.qerpc.h"
#include "camera_support.h"
#include "pbjson/encode.h"
#include "qerpc/callers.h"
#include "support/log_capture.h"

namespace pellwin::ipc {
namespace {

using namespace std::chrono_literals;
using testing::CountingController;
using ostrel::testsupport::waitUntil;

using CustomCtl = CountingController<CustomCmd::Req, CustomCmd::Resp>;
using IotCtl = CountingController<ExecIOTCMD::Req, ExecIOTCMD::Resp>;
using LanCtl = CountingController<LanAuth::Req, LanAuth::Resp>;

std::string jsonOf(const google::protobuf::Message& m) { return pbjson::ToJson(m).value(); }

// The JSON of the last request of `cmd` the camera received.
std::string lastRequestJson(const qerpc_peer::CameraMode& cam, uint64_t cmd) {
    std::string json = "<none>";
    for (const auto& f : cam.Frames())
        if (f.frame.cmdId == cmd && f.frame.rpcType == packets::kRPCRequest) json = f.json;
    return json;
}

Status answered(const Result<size_t>& written) {
    if (!written.ok()) return written.error();
    return Ok();
}

struct CameraCalls : ::testing::TestWithParam<std::string> {
    qerpc::ServicePtr svc = std::make_shared<qerpc::Service>();
    std::shared_ptr<CustomCtl> custom = std::make_shared<CustomCtl>();
    std::shared_ptr<IotCtl> iot = std::make_shared<IotCtl>();
    std::shared_ptr<LanCtl> lan = std::make_shared<LanCtl>();
    std::unique_ptr<qerpc_peer::CameraMode> cam;
    qerpc::RPCCliConnPtr conn;

    void SetUp() override {
        CustomCmd::RegisterService(*svc, custom);
        ExecIOTCMD::RegisterService(*svc, iot);
        LanAuth::RegisterService(*svc, lan);
        cam = testing::StartCamera(GetParam());
        conn = testing::DialCamera(*cam, svc, GetParam());
        // One call first, so a udp camera knows where the agent is.
        ASSERT_TRUE(callCustom().ok());
    }
    void TearDown() override {
        if (conn) (void)conn->Close();
        cam->Stop();
    }

    Result<qerpc::QEAnswer<CustomCmd::Resp>> callCustom(int tag = 0) {
        CustomCmd::Req req;
        req.add_arg_int32(tag);
        return CustomCmd::NewCustomCmdClient(conn).QECall(Context::Background(), req);
    }
    // The connection still serves a plain call after whatever came before.
    void expectServes() {
        std::string error;
        ASSERT_TRUE(cam->ScriptJson(CustomCmd::kCmdID, R"({"arg_string":["next"]})", error)) << error;
        auto a = callCustom();
        ASSERT_TRUE(a.ok()) << a.error().text();
        EXPECT_EQ(jsonOf(*a.value().resp), R"({"arg_string":["next"]})");
    }
};

TEST_P(CameraCalls, ScriptedAnswersComeBackTyped) {
    std::string error;
    ASSERT_TRUE(cam->ScriptJson(CustomCmd::kCmdID, R"({"arg_int32":[4,5],"arg_bytes":"AAE="})", error)) << error;
    auto a = callCustom(9);
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().packet->Code, 0u);
    EXPECT_EQ(a.value().packet->CmdID, CustomCmd::kCmdID);
    EXPECT_EQ(jsonOf(*a.value().resp), R"({"arg_int32":[4,5],"arg_bytes":"AAE="})");
    // The camera recorded the typed request.
    EXPECT_EQ(lastRequestJson(*cam, CustomCmd::kCmdID), R"({"arg_int32":[9]})");
    // A synchronous answer runs no hook and no DestructHandle.
    EXPECT_EQ(custom->reqs + custom->resps + custom->destructs, 0);
}

TEST_P(CameraCalls, AFailureCodeGivesAnEmptyResponseWithoutError) {
    for (const char* payload : {"", "\xff\xff\xff", "\x0a\x09zz"}) {
        qerpc_peer::Reply r;
        r.code = 51;
        r.payload = ToBytes(payload);
        r.payloadWithCode = true;
        cam->Script(CustomCmd::kCmdID, r);
        auto a = callCustom();
        ASSERT_TRUE(a.ok()) << a.error().text();
        EXPECT_EQ(a.value().packet->Code, 51u);
        EXPECT_EQ(a.value().resp->ByteSizeLong(), 0u);
        expectServes();
    }
}

TEST_P(CameraCalls, AnUndecodableAnswerIsAnError) {
    for (const char* payload : {"\xff\xff\xff", "\x0a\x09zz", "\x0b", "\x0a\xff\xff\xff\x7f"}) {
        qerpc_peer::Reply r;
        r.payload = ToBytes(payload);
        cam->Script(CustomCmd::kCmdID, r);
        auto a = callCustom();
        ASSERT_FALSE(a.ok());
        EXPECT_FALSE(a.hasValue());
        const std::string& e = a.error().text();
        EXPECT_NE(e.find("code: 0, "), std::string::npos) << e;
        EXPECT_NE(e.find("RespHandle"), std::string::npos) << e;
        EXPECT_NE(e.find("proto.Unmarshal error"), std::string::npos) << e;
        EXPECT_EQ(custom->destructs.load(), 0);
        expectServes();
    }
}

TEST_P(CameraCalls, AnAnswerUnderAnotherCommandIdIsRefused) {
    // Under a registered command: decoded as that one, never taken.
    ExecIOTCMD::Resp other;
    other.mutable_iot_cmds()->set_t(7);
    qerpc_peer::Reply r;
    r.cmdId = ExecIOTCMD::kCmdID;
    r.payload = ToBytes(other.SerializeAsString());
    cam->Script(CustomCmd::kCmdID, r);
    auto a = callCustom();
    ASSERT_FALSE(a.ok());
    EXPECT_FALSE(a.hasValue());
    EXPECT_NE(a.error().text().find("answered as cmdid: 2780, refused"), std::string::npos) << a.error().text();
    expectServes();
    // Under an unregistered one: the stack's own refusal.
    r.cmdId = ExecTimetaskCMD::kCmdID;
    r.payload = Bytes();
    cam->Script(CustomCmd::kCmdID, r);
    a = callCustom();
    ASSERT_FALSE(a.ok());
    EXPECT_NE(a.error().text().find("not find cmdid: 2781 register"), std::string::npos) << a.error().text();
    expectServes();
    EXPECT_EQ(iot->resps + iot->destructs + custom->resps, 0);
}

TEST_P(CameraCalls, TheTimedTaskCommandNeedsItsRecordRegistered) {
    ExecTimetaskCMD::Req req;
    req.mutable_ttcmd()->set_ttid(4);
    std::string error;
    ASSERT_TRUE(cam->ScriptJson(ExecTimetaskCMD::kCmdID, R"({"result":2,"ttcmd":{"ttid":4,"enable":true}})", error))
        << error;
    auto client = ExecTimetaskCMD::NewExecTimetaskCMDClient(conn);
    auto a = client.QECall(Context::Background(), req);
    ASSERT_FALSE(a.ok());
    EXPECT_NE(a.error().text().find("not find cmdid: 2781 register"), std::string::npos) << a.error().text();
    // The answer went back to the camera with Code 1.
    ASSERT_TRUE(cam->Peer().WaitFrames(
        [](const std::vector<qerpc_peer::Frame>& fs) {
            for (const auto& f : fs)
                if (f.cmdId == 2781 && f.rpcType == packets::kRPCAnswer && f.code == 1) return true;
            return false;
        },
        30s));
    // With its record the call returns the typed response.
    auto ctl = std::make_shared<CountingController<ExecTimetaskCMD::Req, ExecTimetaskCMD::Resp>>();
    ExecTimetaskCMD::RegisterService(*svc, ctl);
    a = client.QECall(Context::Background(), req);
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().resp->result(), 2);
    EXPECT_EQ(a.value().resp->ttcmd().ttid(), 4);
    EXPECT_TRUE(a.value().resp->ttcmd().enable());
    EXPECT_EQ(ctl->reqs + ctl->resps + ctl->destructs, 0);
    EXPECT_EQ(lastRequestJson(*cam, ExecTimetaskCMD::kCmdID), R"({"ttcmd":{"ttid":4}})");
}

TEST_P(CameraCalls, AnAnswerNobodyWaitsForRunsTheHooksOnce) {
    CustomCmd::Resp resp;
    resp.add_arg_string("late");
    qerpc_peer::Push p;
    p.cmdId = CustomCmd::kCmdID;
    p.seq = 0x0B000001;
    p.rpcType = packets::kRPCAnswer;
    p.code = 6;
    ASSERT_EQ(cam->Peer().Send(p), 1);
    ASSERT_TRUE(waitUntil([&] { return custom->destructs.load() == 1; }, 30s));
    EXPECT_EQ(custom->resps.load(), 1);
    EXPECT_EQ(custom->lastCode.load(), 6u);
    EXPECT_EQ(custom->reqs.load(), 0);
    expectServes();
    EXPECT_EQ(custom->destructs.load(), 1);
}

TEST_P(CameraCalls, AnUndecodableRequestRunsOnlyDestructHandle) {
    testsupport::LogCapture logs;
    const int64_t before = common::GetTimeMs();
    qerpc_peer::Push p;
    p.cmdId = CustomCmd::kCmdID;
    p.seq = 0x0B000002;
    p.payload = ToBytes("\x0a\x05zz");
    ASSERT_EQ(cam->Peer().Send(p), 1);
    ASSERT_TRUE(waitUntil([&] { return custom->destructs.load() == 1; }, 30s));
    EXPECT_GE(custom->lastStart.load(), before);
    EXPECT_LE(custom->lastStart.load(), common::GetTimeMs());
    EXPECT_EQ(custom->reqs.load(), 0);
    ASSERT_TRUE(logs.WaitFor("RequestHook", 30s));
    auto line = logs.Matching("RequestHook").front().msg;
    EXPECT_NE(line.find("code: 0, proto.Unmarshal error"), std::string::npos) << line;
    expectServes();
}

TEST_P(CameraCalls, AThrowingControllerStillGetsDestructHandle) {
    custom->onReq = [](const qerpc::RPCConnPtr&, packets::CmdPacket&, CustomCmd::Req&) -> Status {
        throw std::runtime_error("controller failed");
    };
    qerpc_peer::Push p;
    p.cmdId = CustomCmd::kCmdID;
    p.seq = 0x0B000003;
    ASSERT_EQ(cam->Peer().Send(p), 1);
    ASSERT_TRUE(waitUntil([&] { return custom->destructs.load() == 1; }, 30s));
    EXPECT_EQ(custom->reqs.load(), 1);
    expectServes();
}

TEST_P(CameraCalls, CameraRequestsReachTheControllersAndTheirAnswersAreRecorded) {
    custom->onReq = [](const qerpc::RPCConnPtr& c, packets::CmdPacket& pkt, CustomCmd::Req& req) -> Status {
        CustomCmd::Resp resp;
        for (int v : req.arg_int32()) resp.add_arg_int32(v * 2);
        return answered(qerpc::WriteResp(*c, pkt, &resp));
    };
    lan->onReq = [](const qerpc::RPCConnPtr& c, packets::CmdPacket& pkt, LanAuth::Req& req) -> Status {
        LanAuth::Resp resp;
        if (req.pwd().empty()) pkt.Code = 104;
        else resp.set_session_key("00112233445566778899aabbccddeeff");
        return answered(qerpc::WriteResp(*c, pkt, &resp));
    };
    iot->onReq = [](const qerpc::RPCConnPtr& c, packets::CmdPacket& pkt, ExecIOTCMD::Req& req) -> Status {
        ExecIOTCMD::Resp resp;
        *resp.mutable_iot_cmds() = req.iot_cmds();
        resp.mutable_iot_cmds()->set_ans(true);
        return answered(qerpc::WriteResp(*c, pkt, &resp));
    };
    struct Row {
        uint64_t cmd;
        const char* req;
        uint64_t code;
        const char* answer;
    };
    const Row rows[] = {
        {CustomCmd::kCmdID, R"({"arg_int32":[1,2]})", 0, R"({"arg_int32":[2,4]})"},
        {LanAuth::kCmdID, R"({"user":"cam"})", 104, "{}"},
        {LanAuth::kCmdID, R"({"user":"cam","pwd":"p"})", 0, R"({"session_key":"00112233445566778899aabbccddeeff"})"},
        {ExecIOTCMD::kCmdID, R"({"iot_cmds":{"t":5,"cmds":[{"cid":590,"pint":[1]}]}})", 0,
         R"({"iot_cmds":{"t":5,"cmds":[{"cid":590,"pint":[1]}],"ans":true}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.req);
        auto seq = cam->Request(row.cmd, row.req);
        ASSERT_TRUE(seq.ok()) << seq.error().text();
        auto answer = cam->WaitAnswer(seq.value(), 30s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->frame.cmdId, row.cmd);
        EXPECT_EQ(answer->frame.code, row.code);
        EXPECT_EQ(answer->json, row.answer) << answer->jsonError;
    }
    // JSON that does not fit the request sends nothing.
    const int customBefore = custom->reqs.load(), iotBefore = iot->reqs.load();
    EXPECT_FALSE(cam->Request(CustomCmd::kCmdID, R"({"arg_int32":"x"})").ok());
    EXPECT_FALSE(cam->Request(ExecIOTCMD::kCmdID, R"({"iot_cmds":[1]})").ok());
    EXPECT_FALSE(cam->Request(4242, "{}").ok());
    expectServes();  // after a round trip anything sent would have arrived
    EXPECT_EQ(custom->reqs.load(), customBefore);
    EXPECT_EQ(iot->reqs.load(), iotBefore);
}

INSTANTIATE_TEST_SUITE_P(Transports, CameraCalls, ::testing::Values("tcp", "udp"),
                         [](const auto& info) { return info.param; });

TEST(CameraCallers, ManyCallersOnOneConnectionEachGetTheirOwnAnswer) {
    auto svc = std::make_shared<qerpc::Service>();
    CustomCmd::RegisterService(*svc, nullptr);  // the record answers decode through
    auto cam = testing::StartCamera();
    auto conn = testing::DialCamera(*cam, svc);
    // No script: the camera answers with the request's own bytes, which
    // read as the response since both messages share their fields.
    qerpc_peer::Reply echo;
    cam->Script(CustomCmd::kCmdID, echo);
    int good = qerpc::testing::ParallelCalls(64, 100, [&](int t, int i) {
        CustomCmd::Req req;
        req.add_arg_int32(t);
        req.add_arg_int32(i);
        auto a = CustomCmd::NewCustomCmdClient(conn).QECall(Context::Background(), req);
        return a.ok() && a.value().resp->arg_int32_size() == 2 && a.value().resp->arg_int32(0) == t &&
               a.value().resp->arg_int32(1) == i;
    });
    EXPECT_EQ(good, 64 * 100);
    (void)conn->Close();
    cam->Stop();
}

TEST(CameraHandlers, HooksOnWithoutControllerOnlyDecode) {
    CustomCmd::Req req;
    req.add_arg_string("x");
    packets::CmdPacket p;
    p.MessageType = packets::kTypePBBin;
    p.CmdID = CustomCmd::kCmdID;
    p.Payload = ToBytes(req.SerializeAsString());
    auto r = CustomCmd::_QERpc_Req_Handler(std::any(), nullptr, p, true, qerpc::NewDecodeFunc(p));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(static_cast<CustomCmd::Req&>(*r.value()).arg_string(0), "x");
    // JSON payloads are not supported for camera commands.
    p.MessageType = packets::kTypePBJson;
    auto ctl = std::make_shared<CustomCtl>();
    r = CustomCmd::_QERpc_Req_Handler(std::any(CustomCmd::RpcerPtr(ctl)), nullptr, p, true, qerpc::NewDecodeFunc(p));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find("packets.UnmarshalMessageSetJSON error"), std::string::npos) << r.error().text();
    EXPECT_NE(r.error().text().find("proto: not implemented"), std::string::npos);
    EXPECT_EQ(ctl->reqs.load(), 0);
    EXPECT_EQ(ctl->destructs.load(), 1);
}

}  // namespace
}  // namespace pellwin::ipc
