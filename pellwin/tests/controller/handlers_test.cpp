// The controllers' qerpc handlers over a real qerpc TCP server on
// 127.0.0.1, with sessions and idle connections in the agent's tables.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include <string>

#include "controller/apicontroller.h"
#include "controller_server.h"
#include "support/api_qerpc_fixture.h"
#include "support/log_capture.h"
#include "support/session_tables.h"

namespace pellwin::controller {
namespace {

using namespace std::chrono_literals;

struct Handlers : ControllerServer {

    // The answer's code and whether it had a body; no answer: code ~0.
    struct Answered {
        uint64_t code = ~uint64_t(0);
        bool body = false;
    };
    template <typename Module, typename Req>
    Answered Ask(uint64_t id, const Req& req) {
        auto r = Module::Call(*client, id, pellwin::Context::Background(), req);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
        if (!r.ok() || !r.value().packet) return {};
        return {r.value().packet->Code, !r.value().packet->Payload.empty()};
    }
    bool Logged(const std::string& text, const std::string& level = "") {
        return logs.WaitFor(text, 30s, 1, level);
    }
};

struct Tables {
    global::SessionInfoPtr session;
    std::vector<global::ConnectionInfoPtr> conns;
    Tables(const std::string& user, const std::string& sid, std::vector<std::string> dids) {
        session = testsupport::AddSession(user, sid);
        for (const auto& d : dids) conns.push_back(testsupport::AddConn(session, d));
    }
    ~Tables() {
        for (const auto& c : conns) global::ConnectionCache.Remove(global::ConnKey(session->Username, c->Did));
        global::SessionCache.Remove(session->SessionID);
    }
};

TEST_F(Handlers, RefusedRequestGetsItsCodeAndNoBody) {
    ConnVideoPlay::Req req;
    req.set_session_id("s-x");
    auto a = Ask<ConnVideoPlay::Module>(ConnVideoPlay::kCmdID, req);
    EXPECT_EQ(a.code, 104u);
    EXPECT_FALSE(a.body);
    EXPECT_TRUE(Logged(", t.PreCall, code: 104, err: SessionId, Did 不能为空.", "warn"));
    EXPECT_TRUE(Logged(", ConnVideoPlay, DestructHandle, useMs: ", "info"));
}

TEST_F(Handlers, FailedLogicAnswersItsCodeWithoutBody) {
    Tables t("h-user", "s-fail", {"cam-idle"});
    ConnVideoPlay::Req req;
    req.set_session_id("s-fail");
    req.set_did("cam-idle");
    auto a = Ask<ConnVideoPlay::Module>(ConnVideoPlay::kCmdID, req);
    EXPECT_EQ(a.code, 49u);
    EXPECT_FALSE(a.body);
    EXPECT_TRUE(Logged(", l.LConnVideoPlay, code: 49, err: ", "warn"));
}

TEST_F(Handlers, BareCommandsAnswerZeroWhateverTheyCarry) {
    EXPECT_EQ(Ask<DetectNetwork::Module>(DetectNetwork::kCmdID, DetectNetwork::Req{}).code, 0u);
    EXPECT_EQ(Ask<RegisterCallback::Module>(RegisterCallback::kCmdID, RegisterCallback::Req{}).code, 0u);
    EXPECT_EQ(Ask<RemoveDevices::Module>(RemoveDevices::kCmdID, RemoveDevices::Req{}).code, 0u);
    EXPECT_EQ(Ask<SetLog::Module>(SetLog::kCmdID, SetLog::Req{}).code, 0u);
    EXPECT_TRUE(Logged(", SetLog, DestructHandle, useMs: ", "info"));
}

TEST_F(Handlers, PreCheckedCommandsWithoutLogicAnswerEmpty) {
    Tables t("h-user", "s-empty", {"cam-e"});
    AVQueueClear::Req clear;
    clear.set_session_id("s-empty");
    auto a = Ask<AVQueueClear::Module>(AVQueueClear::kCmdID, clear);
    EXPECT_EQ(a.code, 0u);
    ConnFileRecvRate::Req rate;
    rate.set_session_id("s-empty");
    rate.set_did("cam-e");
    a = Ask<ConnFileRecvRate::Module>(ConnFileRecvRate::kCmdID, rate);
    EXPECT_EQ(a.code, 0u);
    EXPECT_FALSE(a.body);
    // Nothing was asked of the camera: the idle connection is still open.
    EXPECT_FALSE(testsupport::ConnClosed(t.conns[0]));
}

TEST_F(Handlers, ClearDeviceAllClosesOnlyForAKnownSession) {
    Tables t("h-user", "s-clear", {"cam-c1", "cam-c2"});
    global::SessionCache.Remove("s-clear");
    ClearDeviceAll::Req req;
    req.set_session_id("s-clear");
    auto a = Ask<ClearDeviceAll::Module>(ClearDeviceAll::kCmdID, req);
    EXPECT_EQ(a.code, 120u);
    EXPECT_TRUE(Logged(", ClearDeviceAll, DestructHandle, useMs: ", "info"));
    EXPECT_EQ(logs.Count("sessionid: s-clear, Close."), 0);

    (void)global::SessionCache.Set("s-clear", t.session);
    a = Ask<ClearDeviceAll::Module>(ClearDeviceAll::kCmdID, req);
    EXPECT_EQ(a.code, 0u);
    EXPECT_TRUE(logs.WaitFor("sessionid: s-clear, Close.", 30s, 2, "debug"));
    for (const auto& c : t.conns) EXPECT_TRUE(testsupport::ConnClosed(c));
}

TEST_F(Handlers, PprofLineCarriesTheFiveFields) {
    ConnGetConninfo::Req req;
    auto a = Ask<ConnGetConninfo::Module>(ConnGetConninfo::kCmdID, req);
    EXPECT_EQ(a.code, 104u);
    ASSERT_TRUE(Logged(", pprof.", "info"));
    std::string line;
    for (const auto& l : logs.RawLines())
        if (l.find(", pprof.") != std::string::npos) line = l;
    for (const char* field : {"call_ms", "\"method\":\"ConnGetConninfo\"", "\"code\":104", "\"rpc_type\":0",
                              "\"ip\":\"127.0.0.1\""})
        EXPECT_NE(line.find(field), std::string::npos) << field << " in " << line;
}

TEST_F(Handlers, DestroyedSessionClosesTheSessionsConnections) {
    Tables t("h-user", "s-destroy", {"cam-d1", "cam-d2"});
    DestroyedSession::Req req;
    req.set_session_id("s-destroy");
    auto a = Ask<DestroyedSession::Module>(DestroyedSession::kCmdID, req);
    EXPECT_EQ(a.code, 0u);
    EXPECT_TRUE(Logged("DestroyedSession, remove sid: s-destroy, ok, close conn: 2, starting...", "warn"));
    EXPECT_TRUE(logs.WaitFor("DestroyedSession, sessionid: s-destroy, did: ", 30s, 2, "debug"));
    for (const auto& c : t.conns) EXPECT_TRUE(testsupport::ConnClosed(c));
    EXPECT_FALSE(global::SessionCache.Get("s-destroy").ok() && global::SessionCache.Get("s-destroy").value());

    a = Ask<DestroyedSession::Module>(DestroyedSession::kCmdID, req);
    EXPECT_EQ(a.code, 120u);
    EXPECT_TRUE(Logged(", t.PreCall, code: 120, err: SessionId: s-destroy, 不存在.", "warn"));
    EXPECT_EQ(logs.Count("remove sid: s-destroy"), 1);
}

TEST_F(Handlers, DestroyedSessionWithoutConnectionsCountsZero) {
    Tables t("h-user", "s-bare", {});
    DestroyedSession::Req req;
    req.set_session_id("s-bare");
    auto a = Ask<DestroyedSession::Module>(DestroyedSession::kCmdID, req);
    EXPECT_EQ(a.code, 0u);
    EXPECT_TRUE(Logged("DestroyedSession, remove sid: s-bare, ok, close conn: 0, starting...", "warn"));
}

TEST_F(Handlers, AddDevicesHandsTheDidsOnAfterAnAcceptedRequest) {
    Tables t("h-user", "s-add", {});
    t.session->UserConnCache = std::make_shared<uauser::ConnCache>(t.session->UserConfig);
    AddDevices::Req req;
    req.set_session_id("s-gone");
    req.add_dids("x");
    auto a = Ask<AddDevices::Module>(AddDevices::kCmdID, req);
    EXPECT_EQ(a.code, 120u);
    req.set_session_id("s-add");
    req.clear_dids();
    a = Ask<AddDevices::Module>(AddDevices::kCmdID, req);
    EXPECT_EQ(a.code, 0u);
    req.add_dids("a");
    req.add_dids("b");
    a = Ask<AddDevices::Module>(AddDevices::kCmdID, req);
    EXPECT_EQ(a.code, 0u);
    EXPECT_TRUE(useragent::waitUntil([&] { return t.session->UserConnCache->Dids().size() == 2; }, 30s));
    EXPECT_EQ(t.session->UserConnCache->Dids(), (std::vector<std::string>{"a", "b"}));
}

// Many connections at once: every answer carries its own command's code.
TEST_F(Handlers, ConcurrentCommandsOnSeveralConnections) {
    Tables t("h-user", "s-many", {"cam-m"});
    constexpr int kConns = 8, kPerConn = 8;
    std::vector<qerpc::RPCCliConnPtr> clients;
    for (int i = 0; i < kConns; ++i) {
        clients.push_back(Client());
        ASSERT_NE(clients.back(), nullptr);
    }
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kConns; ++i)
        for (int j = 0; j < kPerConn; ++j)
            threads.emplace_back([&, i, j] {
                auto ctx = pellwin::Context::Background();
                switch (j % 3) {
                case 0: {
                    ConnVideoPlay::Req req;
                    req.set_session_id("s-many");
                    auto r = ConnVideoPlay::Module::Call(*clients[i], ConnVideoPlay::kCmdID, ctx, req);
                    if (r.ok() && r.value().packet->Code == 104) right.fetch_add(1);
                    break;
                }
                case 1: {
                    SetLog::Req req;
                    auto r = SetLog::Module::Call(*clients[i], SetLog::kCmdID, ctx, req);
                    if (r.ok() && r.value().packet->Code == 0) right.fetch_add(1);
                    break;
                }
                default: {
                    ConnFileRecvRate::Req req;
                    req.set_session_id("s-many");
                    req.set_did("cam-none");
                    auto r = ConnFileRecvRate::Module::Call(*clients[i], ConnFileRecvRate::kCmdID, ctx, req);
                    if (r.ok() && r.value().packet->Code == 15100) right.fetch_add(1);
                }
                }
            });
    for (auto& th : threads) th.join();
    EXPECT_EQ(right.load(), kConns * kPerConn);
    for (auto& c : clients) (void)c->Close();
}

// A packet of the command straight into its generated binding, with a
// controller of its own type and no connection.
template <typename Ctl, typename Req, typename Resp>
Result<qerpc::MessagePtr> Bind(qerpc::ServiceDesc& desc, packets::CmdPacket& p) {
    std::any h{qerpc::RpcerPtr<Req, Resp>(std::make_shared<Ctl>())};
    p.MessageType = packets::kTypePBBin;
    p.CmdID = desc.CmdID;
    p.CmdName = desc.CmdName;
    auto handler = p.RPCType == packets::kRPCAnswer ? desc.RespHandler : desc.ReqHandler;
    return handler(h, nullptr, p, true, qerpc::NewDecodeFunc(p));
}

// The binding runs DestructHandle on every path, an undecodable request too.
TEST(HandlerSteps, UndecodablePayloadStillLogsItsDuration) {
    testsupport::LogCapture logs;
    packets::CmdPacket p;
    p.Payload = ToBytes(std::string("\x0a\x7f", 2));
    auto r = Bind<ConnVideoPlayer, ConnVideoPlay::Req, ConnVideoPlay::Resp>(ConnVideoPlay::_QERpc_ServiceDesc(), p);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(logs.Count(", ConnVideoPlay, DestructHandle, useMs: ", "info"), 1);
}

// An answer to a command the agent sent: a failed one is logged, never an
// error.
TEST(HandlerSteps, FailedAnswerIsLoggedAndTaken) {
    testsupport::LogCapture logs;
    packets::CmdPacket p;
    p.CmdSeq = 77;
    p.RPCType = packets::kRPCAnswer;
    p.Code = 9;
    auto r = Bind<ConnOsdGeter, ConnOsdGet::Req, ConnOsdGet::Resp>(ConnOsdGet::_QERpc_ServiceDesc(), p);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(logs.Count(", ConnOsdGet, Seq: 77, Response recv error code: 9.", "error"), 1);
    EXPECT_EQ(logs.Count(", pprof.", "info"), 1);
}

}  // namespace
}  // namespace pellwin::controller
