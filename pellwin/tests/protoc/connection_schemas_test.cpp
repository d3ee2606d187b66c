// The connection, remote-log, broker and directory schemas: registration,
// golden wire (read back by protoc --decode_raw too) and both JSON forms.
#include <google/protobuf/compiler/importer.h>
#include <gtest/gtest.h>

#include "base/glbs/GetConnServersByDevice.qerpc.h"
#include "base/glbs/GetConnServersByUser.qerpc.h"
#include "base/glbs/GetServersByDevice.qerpc.h"
#include "base/glbs/GetServersByUser.qerpc.h"
#include "base/iotpublic/IotAlertList.qerpc.h"
#include "base/seelog/LogAppendUser.qerpc.h"
#include "pbjson/encode.h"
#include "protoc/qerpcgen/generator.h"
#include "qemq/qemqd/QEMQConnect.qerpc.h"
#include "qemq/qemqd/QEMQDisconnect.qerpc.h"
#include "qemq/qemqd/QEMQGetClientID.qerpc.h"
#include "qemq/qemqd/QEMQGetSublist.qerpc.h"
#include "qemq/qemqd/QEMQPing.qerpc.h"
#include "qemq/qemqd/QEMQPublish.qerpc.h"
#include "qemq/qemqd/QEMQSubscribe.qerpc.h"
#include "qemq/qemqd/QEMQUnSub.qerpc.h"
#include "ravlink/ravlinknat/NatProbe.qerpc.h"
#include "ravlink/ravlinknat/NatTest1.qerpc.h"
#include "ravlink/ravlinknat/NatTest2.qerpc.h"
#include "ravlink/ravlinknat/ReportNat.qerpc.h"
#include "ravlink/ravlinkp2p/ConnHB.qerpc.h"
#include "ravlink/ravlinkp2p/P2PHole.qerpc.h"
#include "ravlink/ravlinkp2p/P2PStepOne.qerpc.h"
#include "ravlink/ravlinkp2p/P2PStepThree.qerpc.h"
#include "ravlink/ravlinkp2p/P2PStepTwo.qerpc.h"
#include "ravlink/ravlinkp2p/ReportConn.qerpc.h"
#include "ravlink/ravlinkp2p/SyncConn.qerpc.h"
#include "ravlink/ravlinkrelay/RelayStepOne.qerpc.h"
#include "ravlink/ravlinkrelay/RelayStepThree.qerpc.h"
#include "ravlink/ravlinkrelay/RelayStepTwo.qerpc.h"
#include "support/decode_raw.h"

namespace pellwin {
namespace {

using testsupport::DecodeRaw;
using testsupport::HexOf;

// A controller that only counts; enough to fill a descriptor's slot.
template <typename Req, typename Resp>
struct Silent : qerpc::Rpcer<Req, Resp> {
    void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, int64_t) override {}
    Status ReqHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, Req&) override { return Ok(); }
    Status RespHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, Resp&) override { return Ok(); }
};

struct Registered {
    uint64_t id;
    const char* name;
    std::function<void(qerpc::Service&)> reg;
};

#define MODULE(ns, id) \
    Registered { id, #ns, [](qerpc::Service& s) { ns::RegisterService(s, std::make_shared<Silent<ns::Req, ns::Resp>>()); } }

void expectTable(const std::vector<Registered>& rows) {
    qerpc::Service s;
    for (const auto& r : rows) r.reg(s);
    for (const auto& r : rows) {
        auto* d = s.GetService(r.id);
        ASSERT_NE(d, nullptr) << r.name;
        EXPECT_EQ(d->CmdID, r.id);
        EXPECT_EQ(d->CmdName, r.name);
        EXPECT_TRUE(d->Hanlder.Load().has_value()) << r.name;
    }
}

TEST(ConnectionSchemas, FifteenConnectionModulesOnOneRegistry) {
    expectTable({
        MODULE(NatTest1, 91), MODULE(NatTest2, 92), MODULE(NatProbe, 93), MODULE(ReportNat, 94),
        MODULE(P2PStepOne, 101), MODULE(P2PStepTwo, 103), MODULE(P2PStepThree, 104), MODULE(P2PHole, 105),
        MODULE(SyncConn, 106), MODULE(ConnHB, 107), MODULE(ReportConn, 108), MODULE(RelayStepOne, 110),
        MODULE(RelayStepTwo, 111), MODULE(RelayStepThree, 112), MODULE(LogAppendUser, 142),
    });
}

TEST(ConnectionSchemas, BrokerAndDirectoryPackagesWithTheirIds) {
    expectTable({
        MODULE(QEMQGetClientID, 11), MODULE(QEMQConnect, 12), MODULE(QEMQPublish, 13), MODULE(QEMQSubscribe, 17),
        MODULE(QEMQUnSub, 18), MODULE(QEMQPing, 19), MODULE(QEMQDisconnect, 20), MODULE(QEMQGetSublist, 21),
        MODULE(GetServersByDevice, 601), MODULE(GetServersByUser, 602), MODULE(GetConnServersByDevice, 603),
        MODULE(GetConnServersByUser, 604),
    });
}

#undef MODULE

TEST(ConnectionSchemas, TheAlertListHasMessagesButNoBinding) {
    std::string text, error;
    ASSERT_TRUE(qerpcgen::BindingHeader(IotAlertList::AlertInfo::descriptor()->file(), text, error)) << error;
    EXPECT_EQ(text.find("kCmdID"), std::string::npos) << text;
    EXPECT_EQ(text.find("RegisterService"), std::string::npos);
    // Its AlertInfo is a record of its own, the first five fields those of BaseCmd.
    const auto* d = IotAlertList::AlertInfo::descriptor();
    EXPECT_EQ(d->full_name(), "IotAlertList.AlertInfo");
    EXPECT_EQ(d->field_count(), 14);
    EXPECT_EQ(d->FindFieldByNumber(13), nullptr);
    EXPECT_EQ(d->FindFieldByName("pbs")->number(), 5);
}

struct GoldenRow {
    const char* name;
    std::function<std::string()> bytes;
    const char* hex;
    const char* raw;
};

TEST(ConnectionSchemas, GoldenWire) {
    const GoldenRow rows[] = {
        {"RelayStepOne.Req as the agent fills it",
         [] {
             RelayStepOne::Req r;
             r.set_user_id("u");
             r.set_user_pass("p");
             r.set_remote_did("d");
             r.set_req_time(7);
             r.set_sign_key("k");
             return r.SerializeAsString();
         },
         "0a 01 75 12 01 70 2a 01 64 50 07 5a 01 6b", "1: \"u\"\n2: \"p\"\n5: \"d\"\n10: 7\n11: \"k\"\n"},
        {"QEMQPublish.Resp with only msg_id",
         [] {
             QEMQPublish::Resp r;
             r.set_msg_id("m1");
             return r.SerializeAsString();
         },
         "12 02 6d 31", "2: \"m1\"\n"},
        {"QEMQPing.Req with is_sleep",
         [] {
             QEMQPing::Req r;
             r.set_is_sleep(true);
             return r.SerializeAsString();
         },
         "40 01", "8: 1\n"},
        {"QEMQDisconnect.Req with close_code -1",
         [] {
             QEMQDisconnect::Req r;
             r.set_close_code(-1);
             return r.SerializeAsString();
         },
         "08 ff ff ff ff ff ff ff ff ff 01", "1: 18446744073709551615\n"},
        {"GetServersByUser.Req res_srv [8, 10]",
         [] {
             GetServersByUser::Req r;
             r.add_res_srv(8);
             r.add_res_srv(10);
             return r.SerializeAsString();
         },
         "52 02 08 0a", "10 {\n  1: 10\n}\n"},  // the packed bytes 08 0a read as a record
        {"QEMQGetClientID.Req begins at field 2",
         [] {
             QEMQGetClientID::Req r;
             r.set_account("a");
             return r.SerializeAsString();
         },
         "12 01 61", "2: \"a\"\n"},
        {"QEMQConnect.Resp jumps from 3 to 11",
         [] {
             QEMQConnect::Resp r;
             r.set_outside_ip("i");
             r.set_hb_interval(30);
             return r.SerializeAsString();
         },
         "1a 01 69 58 1e", "3: \"i\"\n11: 30\n"},
        {"ReportConn.Req counts cut to 32 bits",
         [] {
             ReportConn::Req r;
             const int64_t big = 0x100000005;
             r.set_length(static_cast<int32_t>(big));
             r.set_recv_byte(static_cast<int32_t>(big + 1));
             r.set_send_byte(static_cast<int32_t>(big + 2));
             return r.SerializeAsString();
         },
         "48 05 50 06 58 07", "9: 5\n10: 6\n11: 7\n"},
        {"ReportNat.Resp upnp",
         [] {
             ReportNat::Resp r;
             r.set_upnp(2);
             return r.SerializeAsString();
         },
         "08 02", "1: 2\n"},
    };
    for (const auto& row : rows) {
        std::string b = row.bytes();
        EXPECT_EQ(HexOf(b), row.hex) << row.name;
        EXPECT_EQ(DecodeRaw(b), row.raw) << row.name;
    }
}

TEST(ConnectionSchemas, EmptyMessagesAreZeroBytesAndDecodeBack) {
    NatProbe::Resp probe;
    ReportNat::Resp report;
    QEMQDisconnect::Resp discResp;
    QEMQUnSub::Resp unsub;
    QEMQGetSublist::Req sublist;
    QEMQDisconnect::Req disc;
    disc.set_close_code(0);
    const google::protobuf::Message* rows[] = {&probe, &report, &discResp, &unsub, &sublist, &disc};
    for (const auto* m : rows) {
        EXPECT_EQ(m->SerializeAsString(), "") << m->GetTypeName();
        std::unique_ptr<google::protobuf::Message> back(m->New());
        EXPECT_TRUE(back->ParseFromString("")) << m->GetTypeName();
        EXPECT_EQ(back->ByteSizeLong(), 0u);
    }
}

TEST(ConnectionSchemas, EachSchemaKeepsItsOwnSessionKeyNumber) {
    const std::pair<const google::protobuf::Descriptor*, int> rows[] = {
        {P2PStepOne::Resp::descriptor(), 3},   {P2PStepTwo::Req::descriptor(), 9},
        {P2PStepThree::Req::descriptor(), 2},  {P2PStepThree::Resp::descriptor(), 2},
        {RelayStepOne::Resp::descriptor(), 3}, {RelayStepTwo::Req::descriptor(), 9},
        {RelayStepTwo::Resp::descriptor(), 1}, {RelayStepThree::Req::descriptor(), 2},
        {RelayStepThree::Resp::descriptor(), 2},
    };
    for (const auto& [d, number] : rows) {
        const auto* f = d->FindFieldByName("session_key");
        ASSERT_NE(f, nullptr) << d->full_name();
        EXPECT_EQ(f->number(), number) << d->full_name();
    }
    EXPECT_EQ(P2PStepThree::Resp::descriptor()->FindFieldByNumber(1), nullptr);
}

TEST(ConnectionSchemas, WidthsAndSignsOfTheBrokerFields) {
    using FD = google::protobuf::FieldDescriptor;
    struct Row {
        const google::protobuf::Descriptor* d;
        const char* field;
        FD::Type type;
    };
    const Row rows[] = {
        {QEMQPublish::Req::descriptor(), "cmdid", FD::TYPE_UINT64},
        {QEMQConnect::Resp::descriptor(), "hb_interval", FD::TYPE_UINT32},
        {QEMQConnect::Resp::descriptor(), "code", FD::TYPE_UINT32},
        {QEMQConnect::Req::descriptor(), "will_qos", FD::TYPE_UINT32},
        {QEMQConnect::Req::descriptor(), "historymsg_type", FD::TYPE_INT32},
        {QEMQSubscribe::TopicInfo::descriptor(), "cluster", FD::TYPE_UINT32},
        {QEMQGetSublist::TopicInfo::descriptor(), "qos", FD::TYPE_UINT32},
        {QEMQSubscribe::TopicAnswer::descriptor(), "qos", FD::TYPE_UINT32},
        {QEMQPublish::Req::descriptor(), "qos", FD::TYPE_INT32},
        {QEMQPing::Req::descriptor(), "need_answer", FD::TYPE_INT32},
        {QEMQDisconnect::Req::descriptor(), "close_code", FD::TYPE_INT32},
        {ReportConn::Req::descriptor(), "recv_byte", FD::TYPE_INT32},
        {P2PStepOne::Req::descriptor(), "is_retry", FD::TYPE_UINT32},
    };
    for (const auto& r : rows) {
        const auto* f = r.d->FindFieldByName(r.field);
        ASSERT_NE(f, nullptr) << r.d->full_name() << "." << r.field;
        EXPECT_EQ(f->type(), r.type) << r.d->full_name() << "." << r.field;
    }
    // Two records of the same fields, not one.
    EXPECT_NE(QEMQSubscribe::TopicInfo::descriptor(), QEMQGetSublist::TopicInfo::descriptor());
    EXPECT_EQ(GetConnServersByDevice::Conninfo::descriptor()->FindFieldByName("sign_key"), nullptr);
    EXPECT_EQ(GetConnServersByUser::Conninfo::descriptor()->FindFieldByName("sign_key")->number(), 10);
}

TEST(ConnectionSchemas, CommandRecordsWriteEveryFieldWithTheNatRecordInTheCommonForm) {
    ReportNat::Req r;
    r.set_auth_type(2);
    r.set_user_id("u");
    r.mutable_nat()->set_nat_type(3);
    r.mutable_nat()->set_local_port(5000);
    EXPECT_EQ(pbjson::ToJson(r).value(),
              R"({"auth_type":2,"did":"","did_signkey":"","user_id":"u","user_pass":"","nat":{"nat_type":3,"local_port":5000}})");
    // The relay request in its declaration order, relay_timeout last.
    RelayStepOne::Req relay;
    EXPECT_EQ(pbjson::ToJson(relay).value(),
              R"({"user_id":"","user_pass":"","remote_did":"","proxy_ipaddr":"","proxy_port":0,"req_time":0,)"
              R"("sign_key":"","only_wakeup":0,"relay_timeout":0})");
    // An absent record is null.
    P2PStepThree::Req three;
    EXPECT_NE(pbjson::ToJson(three).value().find(R"("nat":null)"), std::string::npos) << pbjson::ToJson(three).value();
}

TEST(ConnectionSchemas, TheLogFormRedactsEverySecret) {
    NatTest1::Req nat;
    nat.set_user_pass("S1");
    QEMQConnect::Req connect;
    connect.set_password("S2");
    LogAppendUser::Req log;
    log.set_signkey("S3");
    P2PStepTwo::Req two;
    two.set_did_signkey("S4");
    P2PStepOne::Req one;
    one.set_sign_key("S5");
    P2PStepOne::Resp oneResp;
    oneResp.set_session_key("S6");
    GetServersByUser::Req user;
    user.set_access_signkey("S7");
    IotAlertList::Req alerts;
    alerts.set_access_token("S8");
    const std::pair<const google::protobuf::Message*, const char*> rows[] = {
        {&nat, "user_pass"},     {&connect, "password"},       {&log, "signkey"},   {&two, "did_signkey"},
        {&one, "sign_key"},      {&oneResp, "session_key"},    {&user, "access_signkey"}, {&alerts, "access_token"},
    };
    int n = 0;
    for (const auto& [m, field] : rows) {
        const std::string secret = "S" + std::to_string(++n);
        auto logJson = pbjson::ToLogJson(*m).value();
        EXPECT_NE(logJson.find(std::string("\"") + field + "\":\"[redacted]\""), std::string::npos) << logJson;
        EXPECT_EQ(logJson.find(secret), std::string::npos) << logJson;
        // The API form keeps the value.
        EXPECT_NE(pbjson::ToJson(*m).value().find(secret), std::string::npos);
    }
}

}  // namespace
}  // namespace pellwin
