// The command registry: dispatch, the decode function, WriteResp and the
// default wake-up callback, writing on real TCP connections.
#include "qerpc/service.h"

#include <gtest/gtest.h>

#include <functional>

#include "qerpc/packets/defaultkey.h"
#include "qerpc/serverhandlers.h"
#include "support/echo_module.h"
#include "support/log_capture.h"
#include "wire.h"

namespace pellwin::qerpc {
namespace {

using testing::Encode;
using testing::Request;
using testsupport::EchoController;
using testsupport::EchoService;
using testsupport::MakeReq;

TEST(Dispatch, UnregisteredRequestIsAnsweredWithCode1) {
    testing::Wire w;
    Service svc;
    auto req = Request(999, 7, Encode(MakeReq("x")));
    auto r = DispatchCmd(svc, w.conn, req, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), w.conn->RemoteAddr() + ", not find cmdid: 999 register");
    auto answerFrame = w.Next();
    auto answer = packets::PacketAs<packets::CmdPacket>(answerFrame);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->RPCType, packets::kRPCAnswer);
    EXPECT_EQ(answer->Code, 1u);
    EXPECT_EQ(answer->CmdSeq, 7u);
    EXPECT_EQ(answer->CmdID, 999u);
    EXPECT_EQ(answer->EncType, 3);
    EXPECT_TRUE(answer->Payload.empty());
}

TEST(Dispatch, UnregisteredAnswerGetsNone) {
    testing::Wire w;
    Service svc;
    auto ans = Request(999, 8);
    ans.RPCType = packets::kRPCAnswer;
    auto r = DispatchCmd(svc, w.conn, ans, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), w.conn->RemoteAddr() + ", not find cmdid: 999 register");
    EXPECT_TRUE(w.NothingBefore());
}

TEST(Dispatch, ByRPCTypeAndDispatchSwitch) {
    testing::Wire w;
    auto ctl = std::make_shared<EchoController>();
    auto svc = EchoService(5, ctl);

    auto req = Request(5, 1, Encode(MakeReq("hi", 3)));
    auto r = DispatchCmd(*svc, w.conn, req, true);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(req.CmdName, "Echo");
    EXPECT_EQ(ctl->reqs.load(), 1);
    EXPECT_EQ(ctl->destructs.load(), 1);
    auto answerFrame = w.Next();
    auto answer = packets::PacketAs<packets::CmdPacket>(answerFrame);
    ASSERT_NE(answer, nullptr);
    qerpctest::Resp resp;
    ASSERT_TRUE(resp.ParseFromArray(answer->Payload.data(), static_cast<int>(answer->Payload.size())));
    EXPECT_EQ(resp.text(), "hi");

    // Dispatch off: decoding only, no controller.
    auto quiet = Request(5, 2, Encode(MakeReq("q")));
    quiet.RPCType = packets::kRPCAnswer;
    auto d = DispatchCmd(*svc, w.conn, quiet, false);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(static_cast<qerpctest::Resp&>(*d.value()).text(), "q");
    EXPECT_EQ(ctl->resps.load(), 0);
    EXPECT_EQ(ctl->destructs.load(), 1);

    auto odd = Request(5, 3);
    odd.RPCType = 2;
    auto e = DispatchCmd(*svc, w.conn, odd, true);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().text(), w.conn->RemoteAddr() +
                                    ", CmdId: 5, Name: Echo, call Handler error: CmdId: 5, Name: Echo, pkg.RPCType: 2, "
                                    "not support");
    EXPECT_EQ(ctl->destructs.load(), 1);
}

TEST(Dispatch, ControllerErrorKeepsTheMessage) {
    testing::Wire w;
    auto ctl = std::make_shared<EchoController>();
    ctl->onReq = [](const RPCConnPtr&, packets::CmdPacket&, const qerpctest::Req&) -> Status { return Error("nope"); };
    auto svc = EchoService(6, ctl);
    auto req = Request(6, 1, Encode(MakeReq("m")));
    auto r = DispatchCmd(*svc, w.conn, req, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), w.conn->RemoteAddr() + ", CmdId: 6, Name: Echo, call Handler error: code: 0, nope, RequestHook");
    ASSERT_TRUE(r.hasValue());
    EXPECT_EQ(static_cast<qerpctest::Req&>(*r.value()).text(), "m");
}

// A controller whose error echoes a caller's 1 MiB id: both dispatch paths
// (the registry's and the servers' default handler) keep a bounded prefix
// and the whole length of the handler's text.
TEST(Dispatch, AControllerErrorEchoingALongIdIsBounded) {
    testing::Wire w;
    auto ctl = std::make_shared<EchoController>();
    ctl->onReq = [](const RPCConnPtr&, packets::CmdPacket&, const qerpctest::Req& r) -> Status {
        return Error("session_id " + r.text() + " not found");
    };
    auto svc = EchoService(6, ctl);
    const std::string id(1 << 20, 'i');
    ServerConfig cfg;
    cfg.Service = svc;
    ServerHandlers handlers(cfg);
    struct Path {
        const char* name;
        std::function<std::string(packets::CmdPacket&)> run;
    };
    const Path paths[] = {
        {"registry", [&](packets::CmdPacket& req) { return DispatchCmd(*svc, w.conn, req, true).error().text(); }},
        {"server default", [&](packets::CmdPacket& req) { return handlers.defcmdcb(req, w.conn).error().text(); }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        auto req = Request(6, 1, Encode(MakeReq(id)));
        std::string text = path.run(req);
        EXPECT_LT(text.size(), 1024u + 200u);
        EXPECT_NE(text.find("call Handler error: code: 0, session_id iiii"), std::string::npos) << text.substr(0, 200);
        // The handler's own text: its prefix, then its whole length.
        const size_t whole = std::string("code: 0, session_id  not found, RequestHook").size() + id.size();
        EXPECT_NE(text.find("...(" + std::to_string(whole) + " bytes)"), std::string::npos) << text.substr(text.size() - 80);
    }
}

TEST(DecodeFunc, Table) {
    struct Row {
        const char* name;
        uint8_t messageType;
        uint64_t code;
        Bytes payload;
        std::string error;  // empty: decodes
        std::string text;   // decoded text
    };
    const Row rows[] = {
        {"protobuf", packets::kTypePBBin, 0, Encode(MakeReq("abc")), "", "abc"},
        {"empty payload", packets::kTypePBBin, 0, {}, "", ""},
        {"code set: left empty", packets::kTypePBBin, 4, Encode(MakeReq("abc")), "", ""},
        {"bad bytes", packets::kTypePBBin, 0, {0x0a, 0x7f, 1}, "proto.Unmarshal error: proto: cannot parse invalid wire-format data", ""},
        {"json", packets::kTypePBJson, 0, ToBytes("{}"), "packets.UnmarshalMessageSetJSON error: proto: not implemented", ""},
        {"other type", 7, 0, {}, "CmdID: 5, Name: Echo, MessageType: 7 Not Support", ""},
    };
    for (const auto& row : rows) {
        packets::CmdPacket p = Request(5, 1, row.payload);
        p.CmdName = "Echo";
        p.MessageType = row.messageType;
        p.Code = row.code;
        qerpctest::Req m;
        auto st = NewDecodeFunc(p)(m);
        if (row.error.empty()) {
            EXPECT_TRUE(st.ok()) << row.name;
            EXPECT_EQ(m.text(), row.text) << row.name;
        } else {
            ASSERT_FALSE(st.ok()) << row.name;
            EXPECT_EQ(st.error().text(), row.error) << row.name;
        }
    }
}

TEST(Dispatch, UndecodableRequestRunsNoController) {
    testing::Wire w;
    auto ctl = std::make_shared<EchoController>();
    auto svc = EchoService(5, ctl);
    auto req = Request(5, 1, Bytes{0x0a, 0x7f, 1});
    auto r = DispatchCmd(*svc, w.conn, req, true);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find("proto.Unmarshal error: "), std::string::npos) << r.error().text();
    EXPECT_EQ(ctl->reqs.load(), 0);
    EXPECT_TRUE(w.NothingBefore());
}

TEST(WriteResp, PayloadByCodeAndResponse) {
    testing::Wire w;
    qerpctest::Resp resp;
    resp.set_text("r");
    struct Row {
        uint64_t code;
        bool withResponse;
        bool payload;
    };
    const Row rows[] = {{3, true, false}, {0, false, false}, {0, true, true}};
    uint64_t seq = 10;
    for (const auto& row : rows) {
        auto req = Request(5, ++seq, Encode(MakeReq("in")));
        req.Code = row.code;
        auto n = WriteResp(*w.conn, req, row.withResponse ? &resp : nullptr);
        ASSERT_TRUE(n.ok());
        EXPECT_EQ(req.RPCType, packets::kRPCRequest);  // put back after the write
        auto aFrame = w.Next();
        auto a = packets::PacketAs<packets::CmdPacket>(aFrame);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->RPCType, packets::kRPCAnswer);
        EXPECT_EQ(a->Code, row.code);
        EXPECT_EQ(a->CmdSeq, seq);
        EXPECT_EQ(!a->Payload.empty(), row.payload) << row.code;
    }
}

TEST(WriteResp, RefusalsWriteNothing) {
    testing::Wire w;
    qerpctest::Resp resp;
    auto json = Request(5, 1);
    json.MessageType = packets::kTypePBJson;
    auto r = WriteResp(*w.conn, json, &resp);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "proto: not implemented");
    auto other = Request(5, 1);
    other.MessageType = 6;
    auto r2 = WriteResp(*w.conn, other, &resp);
    ASSERT_FALSE(r2.ok());
    EXPECT_EQ(r2.error().text(), "not support MessageType: 6");
    EXPECT_TRUE(w.NothingBefore());
}

TEST(WriteResp, DatagramRequestIsAnsweredWithItsPreHeader) {
    testing::Wire w;
    auto req = Request(5, 9);
    req.protoType = packets::kProtoDatagram;
    auto n = WriteResp(*w.conn, req, nullptr);
    ASSERT_TRUE(n.ok());
    Bytes frame = w.NextBytes(n.value());
    ASSERT_GE(frame.size(), 3u);
    EXPECT_EQ(frame[0], 'Q');
    EXPECT_EQ(frame[1], 'p');
    auto parsed = packets::UnpackUDPQERPC(frame);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(packets::PacketAs<packets::CmdPacket>(parsed.value())->CmdSeq, 9u);
}

TEST(Service, IsNotEnumeratedAndTheLastRegistrationHolds) {
    Service svc;
    for (uint64_t id = 1000; id < 1100; ++id) svc.RegisterService(testsupport::EchoDesc(id), std::make_shared<EchoController>());
    EXPECT_TRUE(svc.GetAllService().empty());
    EXPECT_EQ(svc.Length(), 0);
    EXPECT_NE(svc.GetService(1050), nullptr);
    auto first = std::make_shared<EchoController>();
    auto second = std::make_shared<EchoController>();
    svc.RegisterService(testsupport::EchoDesc(1000), first);
    svc.RegisterService(testsupport::EchoDesc(1000), second);
    testing::Wire w;
    auto req = Request(1000, 1, Encode(MakeReq("x")));
    ASSERT_TRUE(DispatchCmd(svc, w.conn, req, true).ok());
    EXPECT_EQ(first->reqs.load(), 0);
    EXPECT_EQ(second->reqs.load(), 1);
    svc.UnRegService(1000);
    EXPECT_EQ(svc.GetService(1000), nullptr);
}

TEST(Wakeup, DefaultCallbackLogsAndSucceeds) {
    testsupport::LogCapture logs;
    testing::Wire w;
    packets::WakeupPacket p;
    ASSERT_TRUE(defwakeupcb(p, w.conn).ok());
    EXPECT_EQ(logs.Count(w.conn->RemoteAddr() + ", WakeupPacket not set WakeupCB, MessageType: 2, var: 51, Payload: 5a.",
                         "debug"),
              1);
}

}  // namespace
}  // namespace pellwin::qerpc
