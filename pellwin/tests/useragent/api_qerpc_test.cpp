// The units' qerpc handlers: their fixed steps called directly, and over a
// real qerpc TCP server on 127.0.0.1 with clients that send the packets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "baselib/common/clock.h"
#include "support/api_qerpc_fixture.h"
#include "qerpc/callers.h"
#include "ravlink/useragent/api_unit_headers.h"

namespace pellwin::useragent {
namespace {

using namespace std::chrono_literals;
using qerpc::RPCConnPtr;

packets::CmdPacket Packet(uint64_t cmdID, uint8_t rpcType, const std::string& payload, uint64_t code = 0) {
    packets::CmdPacket p;
    p.MessageType = packets::kTypePBBin;
    p.Flag = packets::kFlagPlain;
    p.CmdID = cmdID;
    p.RPCType = rpcType;
    p.Code = code;
    p.Payload = ToBytes(payload);
    return p;
}

// Every unit's handlers follow the same steps.
template <typename Req, typename Resp>
void CheckSteps(const char* name, uint64_t id, qerpc::ServiceDesc& desc) {
    SCOPED_TRACE(name);
    using Ctl = Controller<Req, Resp>;
    auto ctl = std::make_shared<Ctl>();
    std::any h{qerpc::RpcerPtr<Req, Resp>(ctl)};
    packets::CmdPacket p;
    p.MessageType = packets::kTypePBBin;
    p.CmdID = id;
    // An empty payload is the zero request, handed to ReqHandle.
    auto r = desc.ReqHandler(h, nullptr, p, true, qerpc::NewDecodeFunc(p));
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r.value()->ByteSizeLong(), 0u);
    EXPECT_EQ(r.value()->GetDescriptor(), Req::descriptor());
    EXPECT_EQ(ctl->reqs.load(), 1);
    EXPECT_EQ(ctl->destructs.load(), 1);
    // JSON payloads never reach the controller.
    p.MessageType = packets::kTypePBJson;
    p.Payload = ToBytes("{}");
    r = desc.ReqHandler(h, nullptr, p, true, qerpc::NewDecodeFunc(p));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "code: 0, packets.UnmarshalMessageSetJSON error: proto: not implemented, RequestHook");
    EXPECT_EQ(ctl->reqs.load(), 1);
    EXPECT_EQ(ctl->destructs.load(), 2);
    // A failed answer is not decoded.
    p.MessageType = packets::kTypePBBin;
    p.RPCType = packets::kRPCAnswer;
    p.Code = 9;
    p.Payload = ToBytes(std::string("\x0a\x03xyz", 5));
    r = desc.RespHandler(h, nullptr, p, true, qerpc::NewDecodeFunc(p));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value()->GetDescriptor(), Resp::descriptor());
    EXPECT_EQ(r.value()->ByteSizeLong(), 0u);
    EXPECT_EQ(ctl->resps.load(), 1);
    EXPECT_EQ(ctl->lastCode.load(), 9u);
    EXPECT_EQ(ctl->destructs.load(), 3);
    // Garbage is wrapped with the response hook's name.
    p.Code = 0;
    p.Payload = ToBytes(std::string("\x0a\x7f", 2));
    r = desc.RespHandler(h, nullptr, p, true, qerpc::NewDecodeFunc(p));
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.hasValue());
    EXPECT_EQ(r.error().text().rfind("code: 0, proto.Unmarshal error: ", 0), 0u) << r.error().text();
    EXPECT_NE(r.error().text().find(", RespHandle"), std::string::npos);
    EXPECT_EQ(ctl->destructs.load(), 4);
    // Flag off: decoded, no method runs; no handler object: decoded only.
    p.Payload.clear();
    r = desc.RespHandler(h, nullptr, p, false, qerpc::NewDecodeFunc(p));
    ASSERT_TRUE(r.ok());
    r = desc.ReqHandler(std::any(), nullptr, p, true, qerpc::NewDecodeFunc(p));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value()->GetDescriptor(), Req::descriptor());
    EXPECT_EQ(ctl->reqs.load() + ctl->resps.load(), 2);
    EXPECT_EQ(ctl->destructs.load(), 4);
}

TEST(ApiHandlers, EveryUnitFollowsTheSteps) {
#define UNIT(Cmd) CheckSteps<Cmd::Req, Cmd::Resp>(#Cmd, Cmd::kCmdID, Cmd::_QERpc_ServiceDesc());
    PELLWIN_API_UNITS(UNIT)
#undef UNIT
}

TEST(ApiHandlers, AFailingControllerKeepsItsCodeAndTheDecodedRequest) {
    auto ctl = std::make_shared<Controller<ConnAlarmSet::Req, ConnAlarmSet::Resp>>();
    ctl->onReq = [](const RPCConnPtr&, packets::CmdPacket& p, ConnAlarmSet::Req&) -> Status {
        p.Code = 49;
        return Error("device refused");
    };
    ConnAlarmSet::Req req;
    req.set_shadow(3);
    auto p = Packet(ConnAlarmSet::kCmdID, packets::kRPCRequest, req.SerializeAsString());
    auto r = ConnAlarmSet::_QERpc_Req_Handler(std::any(ConnAlarmSet::RpcerPtr(ctl)), nullptr, p, true,
                                              qerpc::NewDecodeFunc(p));
    ASSERT_FALSE(r.ok());
    ASSERT_TRUE(r.hasValue());
    EXPECT_EQ(static_cast<ConnAlarmSet::Req&>(*r.value()).shadow(), 3);
    EXPECT_EQ(r.error().text(), "code: 49, device refused, RequestHook");
    EXPECT_EQ(ctl->destructs.load(), 1);
}

// The server with every unit decoding on the clients' side, no controller.
struct OverTcp : ApiTcpServer {
    void SetUp() override {
        ApiTcpServer::SetUp();
#define UNIT(Cmd) Cmd::RegisterService(*clientSvc, nullptr);
        PELLWIN_API_UNITS(UNIT)
#undef UNIT
    }
};

TEST_F(OverTcp, EmptyRequestsArriveAsZeroAndEmptyAnswersAreZeroBytes) {
    auto ctl = std::make_shared<Controller<AVQueueClear::Req, AVQueueClear::Resp>>();
    ctl->onReq = [](const RPCConnPtr& c, packets::CmdPacket& p, AVQueueClear::Req&) {
        return Answer(c, p, AVQueueClear::Resp());
    };
    AVQueueClear::RegisterService(*svc, ctl);
    auto conn = Client();
    ASSERT_TRUE(conn);
    auto a = conn->Invoke(Context::Background(), AVQueueClear::kCmdID, AVQueueClear::Req());
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().Packet->Code, 0u);
    EXPECT_TRUE(a.value().Packet->Payload.empty());
    EXPECT_EQ(a.value().Message->GetDescriptor(), AVQueueClear::Resp::descriptor());
    ASSERT_TRUE(waitUntil([&] { return ctl->destructs.load() == 1; }, 30s));
    EXPECT_EQ(ctl->reqs.load(), 1);
    std::lock_guard<std::mutex> l(ctl->mu);
    EXPECT_EQ(ctl->lastReq.ByteSizeLong(), 0u);
    (void)conn->Close();
}

TEST_F(OverTcp, AJsonRequestNeverReachesTheControllerButDestructHandleRuns) {
    auto ctl = std::make_shared<Controller<ConnDirList::Req, ConnDirList::Resp>>();
    ConnDirList::RegisterService(*svc, ctl);
    auto conn = Client();
    ASSERT_TRUE(conn);
    auto p = Packet(ConnDirList::kCmdID, packets::kRPCRequest, R"({"session_id":"s"})");
    p.MessageType = packets::kTypePBJson;
    p.CmdSeq = 7;
    auto bytes = p.Pack();
    ASSERT_TRUE(bytes.ok()) << bytes.error().text();
    ASSERT_TRUE(conn->Write(bytes.value().data(), bytes.value().size()).ok());
    ASSERT_TRUE(waitUntil([&] { return ctl->destructs.load() == 1; }, 30s));
    EXPECT_EQ(ctl->reqs.load(), 0);
    (void)conn->Close();
}

TEST_F(OverTcp, AFailedAnswerReachesRespHandleEmpty) {
    auto ctl = std::make_shared<Controller<ConnAudioPlay::Req, ConnAudioPlay::Resp>>();
    ConnAudioPlay::RegisterService(*svc, ctl);
    auto conn = Client();
    ASSERT_TRUE(conn);
    ConnAudioPlay::Resp full;
    full.set_codec(121);
    auto p = Packet(ConnAudioPlay::kCmdID, packets::kRPCAnswer, full.SerializeAsString(), 15100);
    auto bytes = p.Pack();
    ASSERT_TRUE(bytes.ok()) << bytes.error().text();
    ASSERT_TRUE(conn->Write(bytes.value().data(), bytes.value().size()).ok());
    ASSERT_TRUE(waitUntil([&] { return ctl->destructs.load() == 1; }, 30s));
    EXPECT_EQ(ctl->resps.load(), 1);
    EXPECT_EQ(ctl->lastCode.load(), 15100u);
    {
        std::lock_guard<std::mutex> l(ctl->mu);
        EXPECT_EQ(ctl->lastResp.ByteSizeLong(), 0u);
    }
    // The server's error callback sees the code with the command's name.
    ASSERT_TRUE(WaitFailure(1));
    std::lock_guard<std::mutex> l(mu);
    EXPECT_EQ(failures[0].code, 15100u);
    EXPECT_EQ(failures[0].name, "ConnAudioPlay");
    (void)conn->Close();
}

TEST_F(OverTcp, DestructHandleSeesTheControllersTimeAndItsFailureIsWrapped) {
    auto ctl = std::make_shared<Controller<ConnAlarmSet::Req, ConnAlarmSet::Resp>>();
    std::atomic<int64_t> workStart{0}, workMs{-1};
    ctl->onReq = [&](const RPCConnPtr& c, packets::CmdPacket& p, ConnAlarmSet::Req&) -> Status {
        // The work being timed lasts until the clock has moved on.
        workStart = common::GetTimeMs();
        EXPECT_TRUE(waitUntil([&] { return common::GetTimeMs() > workStart.load(); }));
        workMs = common::GetTimeMs() - workStart.load();
        p.Code = 49;
        (void)Answer(c, p, ConnAlarmSet::Resp());
        return Error("device refused");
    };
    ConnAlarmSet::RegisterService(*svc, ctl);
    auto conn = Client();
    ASSERT_TRUE(conn);
    auto a = conn->Invoke(Context::Background(), ConnAlarmSet::kCmdID, ConnAlarmSet::Req());
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().Packet->Code, 49u);
    ASSERT_TRUE(WaitFailure(1));
    ASSERT_TRUE(waitUntil([&] { return ctl->destructs.load() == 1; }, 30s));
    EXPECT_LE(ctl->lastStart.load(), workStart.load()) << "the clock starts before the controller's work";
    EXPECT_GE(ctl->lastElapsed.load(), workMs.load());
    EXPECT_GT(workMs.load(), 0);
    std::lock_guard<std::mutex> l(mu);
    EXPECT_EQ(failures[0].code, 49u);
    EXPECT_EQ(failures[0].name, "ConnAlarmSet");
    EXPECT_EQ(failures[0].err, "code: 49, device refused, RequestHook");
    (void)conn->Close();
}

TEST_F(OverTcp, TheSecondRegistrationWins) {
    auto first = std::make_shared<Controller<ConnDirDel::Req, ConnDirDel::Resp>>();
    auto second = std::make_shared<Controller<ConnDirDel::Req, ConnDirDel::Resp>>();
    second->onReq = [](const RPCConnPtr& c, packets::CmdPacket& p, ConnDirDel::Req&) {
        return Answer(c, p, ConnDirDel::Resp());
    };
    ConnDirDel::RegisterService(*svc, first);
    ConnDirDel::RegisterService(*svc, second);
    auto conn = Client();
    ASSERT_TRUE(conn);
    ConnDirDel::Req req;
    req.set_dir_name("old");
    auto a = conn->Invoke(Context::Background(), ConnDirDel::kCmdID, req);
    ASSERT_TRUE(a.ok()) << a.error().text();
    ASSERT_TRUE(waitUntil([&] { return second->destructs.load() == 1; }, 30s));
    EXPECT_EQ(first->reqs.load() + first->destructs.load(), 0);
    std::lock_guard<std::mutex> l(second->mu);
    EXPECT_EQ(second->lastReq.dir_name(), "old");
    (void)conn->Close();
}

// Requests and answers against the frame limit, on one connection that
// keeps serving after each refusal.
TEST_F(OverTcp, MessagesUpToTheFrameLimitPassAndLargerOnesFailCleanly) {
    constexpr size_t kMiB = 1u << 20;
    auto file = std::make_shared<Controller<WriteFileData::Req, WriteFileData::Resp>>();
    file->onReq = [](const RPCConnPtr& c, packets::CmdPacket& p, WriteFileData::Req&) {
        return Answer(c, p, WriteFileData::Resp());
    };
    std::atomic<size_t> answerBytes{0};
    auto encode = std::make_shared<Controller<ConnQorvppEncode::Req, ConnQorvppEncode::Resp>>();
    encode->onReq = [&](const RPCConnPtr& c, packets::CmdPacket& p, ConnQorvppEncode::Req&) {
        ConnQorvppEncode::Resp resp;
        resp.set_output_bytes(std::string(answerBytes.load(), '\x65'));
        return Answer(c, p, resp);
    };
    WriteFileData::RegisterService(*svc, file);
    ConnQorvppEncode::RegisterService(*svc, encode);
    auto conn = Client();
    ASSERT_TRUE(conn);
    // A refused request counts as a failed write, which by default closes
    // the link; kept open here to show the same connection serves on.
    conn->SetautoClose(false);
    auto write = [&](size_t bytes) {
        WriteFileData::Req req;
        req.set_did("D");
        req.set_payload(std::string(bytes, '\x5a'));
        return conn->Invoke(Context::Background(), WriteFileData::kCmdID, req);
    };
    struct Row {
        const char* what;
        size_t request, answer;
        bool ok;
    };
    const Row rows[] = {
        {"7 MiB request", 7 * kMiB, 0, true},
        {"9 MiB request", 9 * kMiB, 0, false},
        {"7 MiB answer", 0, 7 * kMiB, true},
        {"9 MiB answer", 0, 9 * kMiB, false},
    };
    static_assert(9 * kMiB > packets::kBodyLimit && 7 * kMiB < packets::kBodyLimit);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int fileReqs = file->reqs.load();
        if (row.request) {
            auto a = write(row.request);
            EXPECT_EQ(a.ok(), row.ok) << (a.ok() ? "" : a.error().text());
            EXPECT_EQ(file->reqs.load(), fileReqs + (row.ok ? 1 : 0));
            if (row.ok) {
                std::lock_guard<std::mutex> l(file->mu);
                EXPECT_EQ(file->lastReq.payload().size(), row.request);
            } else {
                EXPECT_NE(a.error().text().find("over"), std::string::npos) << a.error().text();
            }
        } else {
            answerBytes.store(row.answer);
            auto a = encode->destructs.load();
            auto r = conn->Invoke(Context::Background(), ConnQorvppEncode::kCmdID, ConnQorvppEncode::Req());
            EXPECT_EQ(r.ok(), row.ok) << (r.ok() ? "" : r.error().text());
            if (r.ok()) {
                auto* resp = dynamic_cast<ConnQorvppEncode::Resp*>(r.value().Message.get());
                ASSERT_TRUE(resp);
                EXPECT_EQ(resp->output_bytes().size(), row.answer);
            }
            ASSERT_TRUE(waitUntil([&] { return encode->destructs.load() == a + 1; }, 30s));
        }
        // The connection serves the next call.
        auto next = write(16);
        ASSERT_TRUE(next.ok()) << next.error().text();
        std::lock_guard<std::mutex> l(file->mu);
        EXPECT_EQ(file->lastReq.payload().size(), 16u);
    }
    (void)conn->Close();
}

// Many connections at once through one unit's handlers: each caller gets
// its own answer.
TEST_F(OverTcp, SixteenConnectionsAtOnce) {
    auto ctl = std::make_shared<Controller<ConnCustomCmd::Req, ConnCustomCmd::Resp>>();
    ctl->onReq = [](const RPCConnPtr& c, packets::CmdPacket& p, ConnCustomCmd::Req& req) {
        ConnCustomCmd::Resp resp;
        *resp.mutable_arg_int32() = req.arg_int32();
        resp.add_arg_string(req.did());
        return Answer(c, p, resp);
    };
    ConnCustomCmd::RegisterService(*svc, ctl);
    std::vector<qerpc::RPCCliConnPtr> conns;
    for (int i = 0; i < 16; ++i) {
        conns.push_back(Client());
        ASSERT_TRUE(conns.back());
    }
    constexpr int kCalls = 40;
    int good = qerpc::testing::ParallelCalls(16, kCalls, [&](int t, int i) {
        ConnCustomCmd::Req req;
        req.set_did("dev" + std::to_string(t));
        req.add_arg_int32(t);
        req.add_arg_int32(i);
        auto a = conns[t]->Invoke(Context::Background(), ConnCustomCmd::kCmdID, req);
        if (!a.ok()) return false;
        auto* resp = dynamic_cast<ConnCustomCmd::Resp*>(a.value().Message.get());
        return resp && resp->arg_int32_size() == 2 && resp->arg_int32(0) == t && resp->arg_int32(1) == i &&
               resp->arg_string_size() == 1 && resp->arg_string(0) == "dev" + std::to_string(t);
    });
    EXPECT_EQ(good, 16 * kCalls);
    ASSERT_TRUE(waitUntil([&] { return ctl->destructs.load() == 16 * kCalls; }, 30s));
    EXPECT_EQ(ctl->reqs.load(), 16 * kCalls);
    for (auto& c : conns) (void)c->Close();
}

}  // namespace
}  // namespace pellwin::useragent
