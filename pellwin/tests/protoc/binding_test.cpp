// The generated binding of the test module Echo (@cmdid 4711 @client): the
// handler steps, registration and QECall over TCP and UDP.
#include <gtest/gtest.h>

#include <thread>

#include "Echo.qerpc.h"
#include "Notes.qerpc.h"
#include "qerpc/packets/defaultkey.h"
#include "qerpc/rpctcpserver.h"
#include "qerpc/rpcudpserver.h"
#include "qerpc/tcpcliconn.h"
#include "qerpc/udpcliconn.h"
#include "testsupport/wait.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;

// Counts the handler steps and keeps the last messages; onReq, when set, decides the outcome of a
// request. The counters are atomic, while lastReq and lastResp are plain, so tests read those two
// only after calling the handler directly on their own thread.
struct EchoCtl : Echo::Rpcer {
    std::atomic<int> reqs{0}, resps{0}, destructs{0};
    std::atomic<uint64_t> lastCode{0};
    std::function<Status(const RPCConnPtr&, packets::CmdPacket&, Echo::Req&)> onReq;
    Echo::Req lastReq;
    Echo::Resp lastResp;

    void DestructHandle(const RPCConnPtr&, packets::CmdPacket&, int64_t start) override {
        EXPECT_GT(start, 0);
        destructs.fetch_add(1);
    }
    Status ReqHandle(const RPCConnPtr& conn, packets::CmdPacket& pkt, Echo::Req& req) override {
        reqs.fetch_add(1);
        lastReq = req;
        // The request is counted and copied before onReq runs, so it is recorded even when the
        // hook fails or throws.
        return onReq ? onReq(conn, pkt, req) : Ok();
    }
    Status RespHandle(const RPCConnPtr&, packets::CmdPacket& pkt, Echo::Resp& resp) override {
        resps.fetch_add(1);
        lastCode.store(pkt.Code);
        lastResp = resp;
        return Ok();
    }
};

packets::CmdPacket packet(uint8_t rpcType, uint64_t code, const std::string& payload) {
    packets::CmdPacket p;
    p.MessageType = packets::kTypePBBin;
    p.CmdID = Echo::kCmdID;
    p.RPCType = rpcType;
    p.Code = code;
    p.Payload = ToBytes(payload);
    return p;
}

// Calls the generated handler directly, without a transport. A null ctl becomes an empty std::any
// rather than one that holds a null pointer, and the connection is null, so an onReq used through
// here must not touch it.
Result<MessagePtr> request(const std::shared_ptr<EchoCtl>& ctl, packets::CmdPacket& p, bool dispatch) {
    std::any h = ctl ? std::any(Echo::RpcerPtr(ctl)) : std::any();
    return Echo::_QERpc_Req_Handler(h, nullptr, p, dispatch, NewDecodeFunc(p));
}

TEST(Binding, TheDescriptorCarriesIdNameAndHandlers) {
    auto& d = Echo::_QERpc_ServiceDesc();
    EXPECT_EQ(d.CmdID, 4711u);
    EXPECT_EQ(d.CmdName, "Echo");
    EXPECT_TRUE(d.ReqHandler);
    EXPECT_TRUE(d.RespHandler);
    // Two calls give the same address: there is one descriptor object, not a copy per call.
    EXPECT_EQ(&d, &Echo::_QERpc_ServiceDesc());
}

TEST(Binding, AnEmptyPayloadDecodesToAZeroRequestAndReqHandleRuns) {
    auto ctl = std::make_shared<EchoCtl>();
    auto p = packet(packets::kRPCRequest, 0, "");
    auto r = request(ctl, p, true);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(ctl->reqs.load(), 1);
    EXPECT_EQ(ctl->destructs.load(), 1);
    EXPECT_EQ(ctl->lastReq.ByteSizeLong(), 0u);
}

TEST(Binding, ANonZeroCodeLeavesTheResponseEmptyAndRespHandleSeesIt) {
    auto ctl = std::make_shared<EchoCtl>();
    Echo::Resp full;
    full.set_text("would be decoded");
    // The payload is valid and would decode to a text, so the empty text checked below can only
    // come from the non-zero code 5.
    auto p = packet(packets::kRPCAnswer, 5, full.SerializeAsString());
    auto r = Echo::_QERpc_Resp_Handler(std::any(Echo::RpcerPtr(ctl)), nullptr, p, true, NewDecodeFunc(p));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(ctl->resps.load(), 1);
    EXPECT_EQ(ctl->lastCode.load(), 5u);
    EXPECT_EQ(ctl->lastResp.text(), "");
    EXPECT_EQ(ctl->destructs.load(), 1);
}

TEST(Binding, DispatchOffOrNoControllerOnlyDecodes) {
    auto ctl = std::make_shared<EchoCtl>();
    Echo::Req req;
    req.set_text("decoded");
    auto p = packet(packets::kRPCRequest, 0, req.SerializeAsString());
    auto off = request(ctl, p, false);
    ASSERT_TRUE(off.ok());
    EXPECT_EQ(static_cast<Echo::Req&>(*off.value()).text(), "decoded");
    // A sum of zero shows that neither ReqHandle nor DestructHandle ran when dispatch was off.
    EXPECT_EQ(ctl->reqs.load() + ctl->destructs.load(), 0);
    auto none = request(nullptr, p, true);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(static_cast<Echo::Req&>(*none.value()).text(), "decoded");
}

TEST(Binding, DestructHandleRunsOnceWhateverTheOutcome) {
    auto ctl = std::make_shared<EchoCtl>();
    // A payload that does not decode.
    auto bad = packet(packets::kRPCRequest, 0, "\x0a\x05zz");
    // Byte 0x0a opens field 1 as a length-delimited value and 0x05 promises five bytes, but only
    // the two of "zz" follow.
    auto r = request(ctl, bad, true);
    ASSERT_FALSE(r.ok());
    // Nothing was decoded, so the result holds an error and no value; after a controller's failure
    // below it holds both.
    EXPECT_FALSE(r.hasValue());
    EXPECT_EQ(r.error().text(),
              "code: 0, proto.Unmarshal error: proto: cannot parse invalid wire-format data, RequestHook");
    EXPECT_EQ(ctl->reqs.load(), 0);
    EXPECT_EQ(ctl->destructs.load(), 1);
    // The controller fails: the request comes back with the wrapped error.
    ctl->onReq = [](const RPCConnPtr&, packets::CmdPacket& p, Echo::Req&) -> Status {
        // The handler builds its error text after the controller has run, so the 7 set here shows
        // up as "code: 7".
        p.Code = 7;
        return Error("refused");
    };
    auto good = packet(packets::kRPCRequest, 0, "");
    r = request(ctl, good, true);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.hasValue());
    EXPECT_EQ(r.error().text(), "code: 7, refused, RequestHook");
    EXPECT_EQ(ctl->destructs.load(), 2);
    // The controller throws: DestructHandle still runs.
    ctl->onReq = [](const RPCConnPtr&, packets::CmdPacket&, Echo::Req&) -> Status { throw std::runtime_error("boom"); };
    // The packet is reused and still carries the Code 7 of the call before; the controller runs
    // all the same, and its exception passes through the handler to the caller.
    EXPECT_THROW((void)request(ctl, good, true), std::runtime_error);
    EXPECT_EQ(ctl->destructs.load(), 3);
}

// The controller belongs to the module, not to the Service it was registered on: a request
// dispatched through a reaches the controller registered later on b. A test that needs its own
// controller has to register it after any other.
TEST(Binding, TheLatestRegistrationWinsOnEveryRegistry) {
    auto first = std::make_shared<EchoCtl>();
    auto second = std::make_shared<EchoCtl>();
    Service a, b;
    Echo::RegisterService(a, first);
    Echo::RegisterService(b, second);
    EXPECT_EQ(a.GetService(4711), b.GetService(4711));
    auto p = packet(packets::kRPCRequest, 0, "");
    ASSERT_TRUE(DispatchCmd(a, nullptr, p, true).ok());
    EXPECT_EQ(first->reqs.load(), 0);
    EXPECT_EQ(second->reqs.load(), 1);
}

TEST(Binding, AFileWithoutCommandIdHasNoBinding) {
    Notes::Note n;  // its messages only
    n.set_text("x");
    EXPECT_EQ(n.text(), "x");
}

// Polls until the connection reports itself closed; the result is false if that does not happen in
// time.
bool WaitForClosed(const RPCCliConnPtr& c) {
    return ostrel::testsupport::waitUntil([&] { return c->IsClose(); });
}

// A server controller that echoes the text, or answers with a code.
struct Answering : EchoCtl {
    Answering() {
        onReq = [](const RPCConnPtr& conn, packets::CmdPacket& pkt, Echo::Req& req) -> Status {
            Echo::Resp resp;
            resp.set_text(req.text());
            // The request's n chooses the answer's Code: 3 gives Code 3, while 0 leaves the
            // packet's Code as it came. The text is sent in both cases.
            if (req.n() != 0) pkt.Code = static_cast<uint64_t>(req.n());
            auto w = WriteResp(*conn, pkt, &resp);
            if (!w.ok()) return w.error();
            return Ok();
        };
    }
};

// Runs a TCP and a UDP server side by side on one registry, each on its own thread, so a test can
// repeat the same steps over both transports. The clients share that registry as well.
struct OverTransports : ::testing::Test {
    ServicePtr svc = std::make_shared<Service>();
    std::shared_ptr<Answering> ctl = std::make_shared<Answering>();
    std::unique_ptr<RPCTCPServer> tcp;
    RPCUDPServerPtr udp;
    std::thread tcpServing, udpServing;

    void SetUp() override {
        Echo::RegisterService(*svc, ctl);
        // Port 0 lets the system pick a free port; clients() asks the running servers which one
        // they got.
        tcp = NewRPCTCPServer("tcp://127.0.0.1:0", nullptr).value();
        // The registry is set before the serving thread starts, so Serve does not run without it.
        tcp->Service = svc;
        tcpServing = std::thread([this] { (void)tcp->Serve(); });
        udp = NewRPCUDPServer("127.0.0.1", 0, -1).value();
        udp->Service = svc;
        udpServing = std::thread([this] { udp->Serve(); });
    }
    void TearDown() override {
        // Both servers are stopped before the joins, since each thread ends only when its Serve
        // returns, and a thread still joinable at destruction would terminate the program.
        tcp->Stop();
        udp->Stop();
        tcpServing.join();
        udpServing.join();
    }
    std::vector<RPCCliConnPtr> clients() {
        auto t = Dail("tcp://" + tcp->Addr(), {}, svc, 3s, nullptr).value();
        auto u = DailUDP("127.0.0.1:" + std::to_string(udp->UDPServer->LocalEndpoint().port()), svc, 3, nullptr).value();
        return {t, u};
    }
};

TEST_F(OverTransports, QECallAnswersAndCodesComeBack) {
    for (auto& conn : clients()) {
        auto client = Echo::NewEchoClient(conn);
        Echo::Req req;
        // The transport's type is part of the text, so each answer can be tied to its own
        // connection.
        req.set_text("over " + conn->Type());
        auto a = client.QECall(Context::Background(), req);
        ASSERT_TRUE(a.ok()) << a.error().text();
        EXPECT_EQ(a.value().resp->text(), "over " + conn->Type());
        EXPECT_EQ(a.value().packet->Code, 0u);
        req.set_n(3);
        auto coded = client.QECall(Context::Background(), req);
        ASSERT_TRUE(coded.ok()) << coded.error().text();
        EXPECT_EQ(coded.value().packet->Code, 3u);
        // The server did send the text along with Code 3; the client leaves the response undecoded
        // when the code is not zero, so its size is 0.
        EXPECT_EQ(coded.value().resp->ByteSizeLong(), 0u);
        (void)conn->Close();
    }
}

TEST_F(OverTransports, InvokeErrorsComeBackUnchanged) {
    for (auto& conn : clients()) {
        (void)conn->Close();
        // The call must meet a connection that is already closed, or it could fail with another
        // error than the one expected below.
        ASSERT_TRUE(WaitForClosed(conn));
        auto a = Echo::NewEchoClient(conn).QECall(Context::Background(), Echo::Req());
        ASSERT_FALSE(a.ok());
        EXPECT_FALSE(a.hasValue());
        // Calls Invoke on the same closed connection and compares the texts, so any prefix that
        // QECall added would show.
        EXPECT_EQ(a.error().text(), conn->Invoke(Context::Background(), Echo::kCmdID, Echo::Req()).error().text());
        EXPECT_NE(a.error().text().find("not Invoke"), std::string::npos) << a.error().text();
    }
}

}  // namespace
}  // namespace pellwin::qerpc
