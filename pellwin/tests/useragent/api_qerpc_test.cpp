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
#include "qerpc/callers.h"
#include "qerpc/rpctcpserver.h"
#include "qerpc/tcpcliconn.h"
#include "ravlink/useragent/api_unit_headers.h"

namespace pellwin::useragent {
namespace {

using namespace std::chrono_literals;
using qerpc::RPCConnPtr;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Counts what the handlers hand over; ReqHandle answers unless told not to.
template <typename Req, typename Resp>
struct Controller : qerpc::Rpcer<Req, Resp> {
    std::atomic<int> reqs{0}, resps{0}, destructs{0};
    std::atomic<int64_t> lastElapsed{-1};
    std::atomic<uint64_t> lastCode{0};
    std::function<Status(const RPCConnPtr&, packets::CmdPacket&, Req&)> onReq;
    std::mutex mu;
    Req lastReq;
    Resp lastResp;

    void DestructHandle(const RPCConnPtr&, packets::CmdPacket&, int64_t start) override {
        lastElapsed.store(common::GetTimeMs() - start);
        destructs.fetch_add(1);
    }
    Status ReqHandle(const RPCConnPtr& conn, packets::CmdPacket& pkt, Req& req) override {
        {
            std::lock_guard<std::mutex> l(mu);
            lastReq = req;
        }
        reqs.fetch_add(1);
        return onReq ? onReq(conn, pkt, req) : Ok();
    }
    Status RespHandle(const RPCConnPtr&, packets::CmdPacket& pkt, Resp& resp) override {
        {
            std::lock_guard<std::mutex> l(mu);
            lastResp = resp;
        }
        lastCode.store(pkt.Code);
        resps.fetch_add(1);
        return Ok();
    }
};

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

// A qerpc TCP server with the units' controllers, and its error callback.
struct OverTcp : ::testing::Test {
    qerpc::ServicePtr svc = std::make_shared<qerpc::Service>();
    qerpc::ServicePtr clientSvc = std::make_shared<qerpc::Service>();
    std::unique_ptr<qerpc::RPCTCPServer> server;
    std::thread serving;
    std::mutex mu;
    std::condition_variable cv;
    struct Failure {
        uint64_t code;
        std::string name, err;
    };
    std::vector<Failure> failures;

    void SetUp() override {
        auto s = qerpc::NewRPCTCPServer("tcp://127.0.0.1:0", {});
        ASSERT_TRUE(s.ok()) << s.error().text();
        server = std::move(s.value());
        server->Service = svc;
        server->RPCErrorCB = [this](uint64_t code, const std::string& name, const std::optional<Error>& err,
                                    const qerpc::MessagePtr&, uint8_t) {
            std::lock_guard<std::mutex> l(mu);
            failures.push_back({code, name, err ? err->text() : ""});
            cv.notify_all();
        };
        serving = std::thread([this] { (void)server->Serve(); });
        // The clients decode answers through the same units, no controller.
#define UNIT(Cmd) Cmd::RegisterService(*clientSvc, nullptr);
        PELLWIN_API_UNITS(UNIT)
#undef UNIT
    }
    void TearDown() override {
        if (!server) return;
        server->Stop();
        serving.join();
    }
    qerpc::RPCCliConnPtr Client() {
        auto c = qerpc::Dail("tcp://" + server->Addr(), {}, clientSvc, 10s, nullptr);
        EXPECT_TRUE(c.ok()) << c.error().text();
        return c.ok() ? qerpc::RPCCliConnPtr(c.value()) : nullptr;
    }
    bool WaitFailure(size_t n) {
        std::unique_lock<std::mutex> l(mu);
        return cv.wait_for(l, 30s, [&] { return failures.size() >= n; });
    }
};

// The controller's answer: the response written back on the connection.
template <typename Resp>
Status Answer(const RPCConnPtr& conn, packets::CmdPacket& pkt, const Resp& resp) {
    auto w = qerpc::WriteResp(*conn, pkt, &resp);
    if (!w.ok()) return w.error();
    return Ok();
}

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
    ASSERT_TRUE(WaitUntil([&] { return ctl->destructs.load() == 1; }));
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
    ASSERT_TRUE(WaitUntil([&] { return ctl->destructs.load() == 1; }));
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
    ASSERT_TRUE(WaitUntil([&] { return ctl->destructs.load() == 1; }));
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
    ctl->onReq = [](const RPCConnPtr& c, packets::CmdPacket& p, ConnAlarmSet::Req&) -> Status {
        std::this_thread::sleep_for(50ms);  // the work being timed, not a wait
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
    ASSERT_TRUE(WaitUntil([&] { return ctl->destructs.load() == 1; }));
    EXPECT_GE(ctl->lastElapsed.load(), 50);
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
    ASSERT_TRUE(WaitUntil([&] { return second->destructs.load() == 1; }));
    EXPECT_EQ(first->reqs.load() + first->destructs.load(), 0);
    std::lock_guard<std::mutex> l(second->mu);
    EXPECT_EQ(second->lastReq.dir_name(), "old");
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
    ASSERT_TRUE(WaitUntil([&] { return ctl->destructs.load() == 16 * kCalls; }));
    EXPECT_EQ(ctl->reqs.load(), 16 * kCalls);
    for (auto& c : conns) (void)c->Close();
}

}  // namespace
}  // namespace pellwin::useragent
