// The RPC TCP server with the peer's client end and with our own client:
// answers, heartbeats, dispatch modes, callbacks, time-outs and refusals.
#include "qerpc/rpctcpserver.h"

#include <gtest/gtest.h>

#include "callers.h"
#include "peer_client.h"
#include "qerpc/tcpcliconn.h"
#include "server_run.h"
#include "support/echo_module.h"
#include "support/log_capture.h"
#include "support/overlap.h"
#include "support/openssl_reference.h"
#include "support/run_key.h"
#include "testsupport/wait.h"
#include "wire.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;
using testing::ServerRun;
using testsupport::EchoController;
using testsupport::EchoService;
using testsupport::Overlap;
using testsupport::MakeReq;
using testsupport::RunKey;

constexpr uint64_t kEcho = 20;

Bytes encode(const google::protobuf::Message& m) { return ToBytes(m.SerializeAsString()); }

std::unique_ptr<qerpc_peer::PeerClient> connect(const ServerRun& s, const char* proto = "tcp",
                                                qerpc_peer::TlsFiles tls = {}) {
    auto c = std::make_unique<qerpc_peer::PeerClient>();
    std::string error;
    EXPECT_TRUE(c->Connect(proto, s.Port(), tls, error)) << error;
    return c;
}

packets::CmdPacket* asCmd(const Result<packets::PacketPtr>& r) {
    return r.ok() ? packets::PacketAs<packets::CmdPacket>(r.value()) : nullptr;
}

TEST(Server, InvokeRoundTripsWithOurClient) {
    auto ctl = std::make_shared<EchoController>();
    Bytes key = testsupport::RandomBytes(24);
    ServerRun plain("tcp://127.0.0.1:0", nullptr, [&](RPCTCPServer& s) { s.Service = EchoService(kEcho, ctl); });
    ServerRun keyed("tcp://127.0.0.1:0", nullptr, [&](RPCTCPServer& s) {
        s.Service = EchoService(kEcho, ctl);
        s.ConnectCB = [key](const RPCConnPtr& c) { c->SetAutoCrypt(true, key); };
    });
    // Descriptors are shared records: the client's registry holds the same
    // controller (it only decodes answers).
    auto answers = EchoService(kEcho, ctl);
    for (auto* run : {&plain, &keyed}) {
        auto c = Dail(run->URL(), {}, answers, 3s, nullptr);
        ASSERT_TRUE(c.ok()) << c.error().text();
        if (run == &keyed) {
            c.value()->SetFixAESKey(key);
            c.value()->SetAutoCrypt(true, key);
        }
        auto a = c.value()->Invoke(Context::Background(), kEcho, MakeReq("round", 4));
        ASSERT_TRUE(a.ok()) << a.error().text();
        const auto& resp = static_cast<const qerpctest::Resp&>(*a.value().Message);
        EXPECT_EQ(resp.text(), "round");
        EXPECT_EQ(resp.n(), 4);
        EXPECT_EQ(a.value().Packet->EncType, 3);
    }
    EXPECT_EQ(ctl->reqs.load(), 2);
}

TEST(Server, ManyCallersThroughOneClient) {
    auto ctl = std::make_shared<EchoController>();
    ServerRun run("tcp://127.0.0.1:0", nullptr, [&](RPCTCPServer& s) {
        s.Service = EchoService(kEcho, ctl);
        s.RunTK = true;
    });
    auto c = Dail(run.URL(), {}, EchoService(kEcho, ctl), 3s, nullptr).value();
    int good = testing::ParallelCalls(64, 100, [&](int t, int i) {
        auto a = c->Invoke(Context::Background(), kEcho, MakeReq("", t * 1000 + i));
        return a.ok() && static_cast<const qerpctest::Resp&>(*a.value().Message).n() == t * 1000 + i;
    });
    EXPECT_EQ(good, 64 * 100);
}

TEST(Server, UnregisteredRequestAndHeartbeat) {
    ServerRun run("tcp://127.0.0.1:0", nullptr, nullptr);
    auto c = connect(run);
    ASSERT_TRUE(c->SendCmd({77, 7, encode(MakeReq("?"))}, RunKey()));
    auto r = c->ReadPacket(5s, RunKey());
    auto* a = asCmd(r);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->CmdID, 77u);
    EXPECT_EQ(a->CmdSeq, 7u);
    EXPECT_EQ(a->RPCType, packets::kRPCAnswer);
    EXPECT_EQ(a->Code, 1u);
    EXPECT_TRUE(a->Payload.empty());

    // An answer for an unregistered command is not sent back; the heartbeat
    // after it is echoed unchanged.
    ASSERT_TRUE(c->SendCmd({77, 8, {}, packets::kRPCAnswer}, RunKey()));
    ASSERT_TRUE(c->SendHeartbeat());
    EXPECT_EQ(c->ReadFrame(5s), (Bytes{0x38, 0x00}));
}

TEST(Server, CommandDispatchWrapsItsErrorsWithTheRPCType) {
    // RPC type 2 never passes the packet reader: the dispatcher is called
    // with such a packet directly.
    auto ctl = std::make_shared<EchoController>();
    ServerRun run("tcp://127.0.0.1:0", nullptr, [&](RPCTCPServer& s) { s.Service = EchoService(kEcho, ctl); });
    testing::Wire w;
    auto odd = testing::Request(kEcho, 3);
    odd.RPCType = 2;
    auto st = run.srv->defcmdcb(odd, w.conn);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), w.conn->RemoteAddr() + ", CmdId: 20, Name: Echo, RPCType: 2, call Handler error: CmdId: "
                                                        "20, Name: Echo, pkg.RPCType: 2, not support");
    EXPECT_EQ(ctl->reqs.load() + ctl->resps.load(), 0);
    auto bad = testing::Request(kEcho, 4, Bytes{0x0a, 0x7f});
    auto st2 = run.srv->defcmdcb(bad, w.conn);
    ASSERT_FALSE(st2.ok());
    EXPECT_NE(st2.error().text().find("RPCType: 0, call Handler error: code: 0, proto.Unmarshal error: "),
              std::string::npos)
        << st2.error().text();
    EXPECT_EQ(ctl->reqs.load(), 0);
    auto unknown = testing::Request(77, 5);
    auto st3 = run.srv->defcmdcb(unknown, w.conn);
    EXPECT_EQ(st3.error().text(), w.conn->RemoteAddr() + ", not find cmdid: 77 register");
}

TEST(Server, ModeLineAndRefusedSchemes) {
    testsupport::LogCapture logs;
    {
        ServerRun run("tcp://127.0.0.1:0", nullptr, [](RPCTCPServer& s) { s.RunTK = true; });
        ASSERT_TRUE(logs.WaitFor("RPCTCPServer.Serve", 5s));
        EXPECT_EQ(run.srv->GetMode(), kModeGo);
    }
    EXPECT_EQ(logs.Count("RPCTCPServer.Serve, uri: tcp://127.0.0.1:0, mode: 1(0,order; 1, go; 2, worker), runing...",
                         "info"),
              1);
    for (const char* url : {"udp://127.0.0.1:0", "http://127.0.0.1:0"}) {
        auto s = NewRPCTCPServer(url, nullptr);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().text(), std::string("not support: ") + (url[0] == 'u' ? "udp" : "http"));
    }
    auto tls = NewRPCTCPServer("tls://127.0.0.1:0", nullptr);
    ASSERT_FALSE(tls.ok());
    EXPECT_NE(tls.error().text().find("neither Certificates"), std::string::npos);
}

TEST(Server, DispatchModes) {
    struct Row {
        const char* name;
        bool runTK;
        Mode mode;
        int mostPerConn;  // -1: more than one
        int mostOverall;
    };
    const Row rows[] = {
        {"order", false, kModeOrder, 1, -1},
        {"a task per packet", true, kModeOrder, -1, -1},
        {"one pool", false, kModeWorker, 1, 1},
    };
    for (const auto& row : rows) {
        Overlap o;
        o.wantPerConn = row.mostPerConn == 1 ? 1 : 2;
        o.wantOverall = row.mostOverall == 1 ? 1 : 2;
        ServerRun run("tcp://127.0.0.1:0", nullptr, [&](RPCTCPServer& s) {
            s.RunTK = row.runTK;
            s.SetPktMode(row.mode);
            s.CmdCB = o.callback();
        });
        auto a = connect(run);
        auto b = connect(run);
        for (uint64_t i = 1; i <= 4; ++i) {
            ASSERT_TRUE(a->SendCmd({5, i, {}}, RunKey()));
            ASSERT_TRUE(b->SendCmd({5, 100 + i, {}}, RunKey()));
        }
        for (int i = 0; i < 4; ++i) {
            ASSERT_FALSE(a->ReadFrame(5s).empty()) << row.name;
            ASSERT_FALSE(b->ReadFrame(5s).empty()) << row.name;
        }
        std::lock_guard<std::mutex> l(o.mu);
        for (const auto& [who, most] : o.mostBy) {
            if (row.mostPerConn == 1) {
                EXPECT_EQ(most, 1) << row.name;
            } else {
                EXPECT_GT(most, 1) << row.name;
            }
        }
        if (row.mostOverall == 1) {
            EXPECT_EQ(o.most, 1) << row.name;
        } else {
            EXPECT_GT(o.most, 1) << row.name;
        }
    }
}

TEST(Server, ProfilingAndErrorCallbacks) {
    auto ctl = std::make_shared<EchoController>();
    ctl->onReq = [](const RPCConnPtr& c, packets::CmdPacket& p, const qerpctest::Req& req) -> Status {
        if (req.text() == "fail") {
            p.Code = 3;
            (void)WriteResp(*c, p, nullptr);
            return Error("refused");
        }
        return testsupport::AnswerEcho(c, p, req);
    };
    std::mutex mu;
    std::vector<std::string> prof, errs;
    ServerRun run("tcp://127.0.0.1:0", nullptr, [&](RPCTCPServer& s) {
        s.Service = EchoService(kEcho, ctl);
        s.RPCProfCB = [&](const std::string& name, int64_t ms, uint8_t t) {
            std::lock_guard<std::mutex> l(mu);
            prof.push_back(name + "/" + std::to_string(t) + "/" + (ms >= 0 ? "ms" : "?"));
        };
        s.RPCErrorCB = [&](uint64_t code, const std::string& name, const std::optional<Error>& err,
                           const MessagePtr& msg, uint8_t t) {
            std::lock_guard<std::mutex> l(mu);
            errs.push_back(std::to_string(code) + "/" + name + "/" + (err ? err->text() : "-") + "/" +
                           (msg ? static_cast<const qerpctest::Req&>(*msg).text() : "-") + "/" + std::to_string(t));
        };
    });
    auto c = connect(run);
    ASSERT_TRUE(c->SendCmd({kEcho, 1, encode(MakeReq("ok"))}, RunKey()));
    ASSERT_NE(asCmd(c->ReadPacket(5s, RunKey())), nullptr);
    ASSERT_TRUE(c->SendCmd({kEcho, 2, encode(MakeReq("fail"))}, RunKey()));
    auto r = c->ReadPacket(5s, RunKey());
    ASSERT_NE(asCmd(r), nullptr);
    EXPECT_EQ(asCmd(r)->Code, 3u);
    // The callbacks run after the handler has answered.
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> l(mu);
        return !errs.empty();
    }));
    std::lock_guard<std::mutex> l(mu);
    EXPECT_EQ(prof, (std::vector<std::string>{"Echo/0/ms"}));
    EXPECT_EQ(errs, (std::vector<std::string>{"3/Echo/code: 3, refused, RequestHook/fail/0"}));
}

TEST(Server, AThrowingCallbackIsLoggedWithItsStackAndTheConnectionGoesOn) {
    testsupport::LogCapture logs;
    std::atomic<int> calls{0};
    ServerRun run("tcp://127.0.0.1:0", nullptr, [&](RPCTCPServer& s) {
        s.CmdCB = [&](packets::CmdPacket& p, const RPCConnPtr& c) -> Status {
            if (calls.fetch_add(1) == 0) throw std::runtime_error("boom");
            (void)WriteResp(*c, p, nullptr);
            return Ok();
        };
    });
    auto c = connect(run);
    ASSERT_TRUE(c->SendCmd({5, 1, {}}, RunKey()));
    ASSERT_TRUE(c->SendCmd({5, 2, {}}, RunKey()));
    auto r = c->ReadPacket(5s, RunKey());
    ASSERT_NE(asCmd(r), nullptr);
    EXPECT_EQ(asCmd(r)->CmdSeq, 2u);
    ASSERT_TRUE(logs.WaitFor(", tigger recover, error: boom.", 5s, 1, "warn"));
    auto stack = logs.Matching("panic, Stack:\n", "warn");
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_NE(stack[0].msg.find("serverhandlers.cpp"), std::string::npos) << stack[0].msg;
}

TEST(Server, ReadTimeoutEndsASilentConnection) {
    testsupport::LogCapture logs;
    ServerRun run("tcp://127.0.0.1:0", nullptr, [](RPCTCPServer& s) { s.ReadTimeout = 1; });
    {
        auto quiet = connect(run);
        EXPECT_TRUE(quiet->WaitEnd(10s));
    }
    ASSERT_TRUE(logs.WaitFor("handleConnect exit, error: ts.ReadTimeout: 1, read tcp ", 5s, 1, "debug"));
    EXPECT_TRUE(logs.Has("i/o timeout"));
    {
        auto clean = connect(run);
        ASSERT_TRUE(clean->SendHeartbeat());
        ASSERT_FALSE(clean->ReadFrame(5s).empty());
    }
    EXPECT_TRUE(waitUntil([&] { return run.srv->Count() == 0; }));
    EXPECT_EQ(run.srv->Count(), 0);
    EXPECT_EQ(logs.Count("handleConnect exit"), 1);  // the clean end logged nothing
}

TEST(Server, ReadTimeoutZeroMeansNone) {
    ServerRun run("tcp://127.0.0.1:0", nullptr, [](RPCTCPServer& s) { s.ReadTimeout = 0; });
    auto c = connect(run);
    EXPECT_FALSE(c->WaitEnd(300ms));  // still open after a pause
    ASSERT_TRUE(c->SendHeartbeat());
    EXPECT_EQ(c->ReadFrame(5s), (Bytes{0x38, 0x00}));
}

TEST(Server, ConnectAndDisconnectCallbacks) {
    std::atomic<int> up{0}, down{0};
    ServerRun run("tcp://127.0.0.1:0", nullptr, [&](RPCTCPServer& s) {
        s.ConnectCB = [&](const RPCConnPtr&) { ++up; };
        s.DisconnectCB = [&](const RPCConnPtr&) { ++down; };
    });
    {
        auto c = connect(run);
        ASSERT_TRUE(c->SendHeartbeat());
        ASSERT_FALSE(c->ReadFrame(5s).empty());
        EXPECT_EQ(run.srv->Count(), 1);
    }
    EXPECT_TRUE(waitUntil([&] { return down.load() > 0; }));
    EXPECT_EQ(up.load(), 1);
    EXPECT_EQ(down.load(), 1);
}

TEST(Server, MQTTListener) {
    testsupport::LogCapture logs;
    const Bytes connectPkt = {0x10, 0x0d, 0, 4, 'M', 'Q', 'T', 'T', 4, 2, 0, 60, 0, 1, 'a'};
    std::mutex mu;
    std::vector<uint8_t> types;
    std::atomic<int> seen{0};
    {
        ServerRun run("mqtt://127.0.0.1:0", nullptr, [&](RPCTCPServer& s) {
            s.RunTK = true;
            s.MQTTCB = [&](mqtt::ControlPacket& p, const RPCConnPtr& c) {
                std::lock_guard<std::mutex> l(mu);
                types.push_back(p.Type);
                EXPECT_EQ(c->Type(), "M");
                ++seen;
            };
        });
        auto c = connect(run);
        ASSERT_TRUE(c->SendRaw(connectPkt));
        EXPECT_TRUE(waitUntil([&] { return seen.load() > 0; }));
        std::lock_guard<std::mutex> l(mu);
        EXPECT_EQ(types, (std::vector<uint8_t>{mqtt::CONNECT}));
    }
    {
        ServerRun run("mqtt://127.0.0.1:0", nullptr, nullptr);
        auto c = connect(run);
        ASSERT_TRUE(c->SendRaw(connectPkt));
        ASSERT_TRUE(logs.WaitFor("not set MQTTCB.", 5s, 1, "warn"));
        ASSERT_TRUE(c->SendRaw({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
        EXPECT_TRUE(c->WaitEnd(5s));
        ASSERT_TRUE(logs.WaitFor(
            ", handleConnect exit, error: mqtt.ReadPacket(), ts.ReadTimeout: 180, mqtt: malformed remaining length.", 5s,
            1, "warn"));
    }
}

}  // namespace
}  // namespace pellwin::qerpc
