// The discovery packets on their own: the probe as the packets module reads
// it, the four capability forms, the merge and the version number.
#include <gtest/gtest.h>

#include "Discovery.pb.h"
#include "camera_discovery.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/readers.h"
#include "qerpc_peer.h"
#include "support/run_key.h"
#include "uauser/discovery.h"
#include "uauser/skill.h"

namespace pellwin::uauser {
namespace {

// Builds discovery packets and capability blobs from known values, then checks what the readers
// make of them. The capability cases go through ReadSkill alone and again inside a whole answer
// datagram, which is framed under the run's key and read by ReadDiscoveryAnswer. The rest checks
// the probe in the opposite direction, the refusal of packets that are not discovery answers, and
// the small rules for version text, listening time and subnets.
std::string wireOf(const google::protobuf::Message& m) {
    std::string s;
    EXPECT_TRUE(m.SerializeToString(&s));
    return s;
}

// An answer datagram as a camera sends it, under the run's key.
Bytes answerDatagram(const qerpc_peer::DiscoveryReply& r, uint64_t cmdId = kDiscoveryCmdID,
                     uint8_t rpcType = packets::kRPCAnswer) {
    qerpc_peer::Push p;
    p.cmdId = cmdId;
    p.rpcType = rpcType;
    p.payload = qerpc_peer::DiscoveryRespPayload(r);
    // The datagram framing is part of what makes the answer acceptable: the same payload framed as
    // a stream is refused further down.
    return qerpc_peer::CmdFrame(p, testsupport::RunKey(), packets::kProtoDatagram);
}

// The second argument plays the sender's address, which becomes the device's address whatever the
// camera says about itself.
Result<DeviceInfo> readAnswer(const Bytes& d, const std::string& from = "10.0.0.7") {
    return ReadDiscoveryAnswer(d.data(), d.size(), from);
}

// Every value that the merge carries over differs from its counterpart in sampleConf, so a result
// shows which side it came from.
common::SkillDp sampleDp() {
    common::SkillDp dp;
    dp.add_events(7);
    dp.add_events(9);
    dp.add_cloud_events(11);
    auto* p = dp.add_dpids();
    p->set_dp_id(101);
    p->set_dp_type(2);
    dp.set_mcode("model-code-x");
    return dp;
}

// The events, cloud events and data point here are to be replaced by those of sampleDp. The
// product name, protocol and command lists exist only here and must survive the merge.
common::SkillConf sampleConf() {
    common::SkillConf c;
    c.set_prod_name("cam-pro");
    c.mutable_base()->set_protocol("q1");
    c.mutable_base()->add_events(1);
    c.mutable_base()->add_cloud_events(2);
    c.add_dpids()->set_dp_id(55);
    auto* s = c.add_support_cmds();
    s->set_class_code("C1");
    s->add_cmds(2610);
    s->add_cmds(2614);
    auto* t = c.add_support_cmds();
    t->set_class_code("C2");
    t->add_cmds(2699);
    return c;
}

TEST(DiscoveryProbe, DecodesThroughThePacketsModuleAsARequestWithItsFields) {
    auto probe = DiscoveryProbe("D1", "C");
    ASSERT_TRUE(probe.ok()) << probe.error().text();
    BytesReader r(probe.value());
    auto p = packets::ReadUDPPacketAdv(r, true, testsupport::RunKey());
    ASSERT_TRUE(p.ok()) << p.error().text();
    auto* c = packets::PacketAs<packets::CmdPacket>(p.value());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->CmdID, 2600u);
    EXPECT_EQ(c->RPCType, packets::kRPCRequest);
    EXPECT_EQ(c->EncType, 3);
    EXPECT_EQ(c->MessageType, packets::kTypePBBin);
    Discovery::Req req;
    ASSERT_TRUE(req.ParseFromArray(c->Payload.data(), static_cast<int>(c->Payload.size())));
    EXPECT_EQ(req.did(), "D1");
    EXPECT_EQ(req.class_code(), "C");
    // Encrypted: the did is not in the clear on the wire.
    std::string raw(probe.value().begin(), probe.value().end());
    EXPECT_EQ(raw.find("D1"), std::string::npos);
}

TEST(Skill, EachFormGivesItsTextOrDropsTheAnswer) {
    const std::string json = R"({"prod_name":"x","base":{"protocol":"q1"}})";
    // Compresses to little but unpacks to 307200 bytes, which must stay above kSkillUnpackLimit or
    // its row below no longer holds.
    const std::string big(300 * 1024, 'a');
    std::string gz = qerpc_peer::SkillGzip(json);
    // Half of the stream keeps the gzip mark at the front but cannot be unpacked to the end.
    std::string brokenGz = gz.substr(0, gz.size() / 2);
    std::string tenGz = std::string("\x1f\x8b", 2) + "12345678";
    const std::string dp = wireOf(sampleDp()), conf = wireOf(sampleConf());
    std::string overlong = qerpc_peer::SkillPacked(dp, conf);
    // Byte 2, right after the 55 AA mark, is the high byte of the 16-bit length, so the length
    // becomes at least 0x7F00, or 32512.
    overlong[2] = 0x7F;  // far beyond what follows
    std::string negative = qerpc_peer::SkillPacked(dp, conf);
    // 0xFF in the high byte sets the sign bit: the length reads as a value from -256 to -1.
    negative[2] = static_cast<char>(0xFF);
    // Three FF bytes are a varint that never ends, so no field tag can be read from them.
    std::string badDp = qerpc_peer::SkillPacked(std::string("\xff\xff\xff", 3), conf);
    // 0A 7F opens field 1 with a length of 127 and then stops, so the SkillDp part parses and only
    // the SkillConf part fails.
    std::string badConf = qerpc_peer::SkillPacked(dp, std::string("\x0a\x7f", 2));
    struct Row {
        const char* what;
        std::string skill;
        bool kept;
        std::string text;  // expected when kept
    } rows[] = {
        {"short text", "abc", true, "abc"},
        {"ten bytes starting 1F 8B stay text", tenGz, true, tenGz},
        {"gzip unpacks", gz, true, json},
        {"broken gzip is the raw text", brokenGz, true, brokenGz},
        {"gzip past the limit is the raw text", qerpc_peer::SkillGzip(big), true, qerpc_peer::SkillGzip(big)},
        {"gzip just inside the limit unpacks", qerpc_peer::SkillGzip(std::string(kSkillUnpackLimit, 'b')), true,
         std::string(kSkillUnpackLimit, 'b')},
        {"json text", json, true, json},
        {"junk text is taken as text", "not json at all {{{", true, "not json at all {{{"},
        {"packed, length beyond the rest", overlong, false, ""},
        {"packed, negative length", negative, false, ""},
        {"packed, bad SkillDp", badDp, false, ""},
        {"packed, bad SkillConf", badConf, false, ""},
        // 11 bytes: its length (0x7A7A) runs past the rest.
        {"packed, text after the mark", std::string("\x55\xAA", 2) + std::string(9, 'z'), false, ""},
    };
    for (const auto& r : rows) {
        auto f = ReadSkill(r.skill);
        EXPECT_EQ(f.ok(), r.kept) << r.what;
        if (f.ok() && r.kept) {
            EXPECT_EQ(f.value().text, r.text) << r.what;
            // Only the packed form fills the record; text and gzip give text alone, even when that
            // text is JSON.
            EXPECT_FALSE(f.value().conf) << r.what;
        }
        // The same through a whole answer datagram.
        qerpc_peer::DiscoveryReply a;
        a.did = "D9";
        a.skill = r.skill;
        auto d = readAnswer(answerDatagram(a));
        // A capability blob that does not read refuses the whole answer, although its did is good;
        // the device is not reported with an empty Skill.
        EXPECT_EQ(d.ok(), r.kept) << r.what;
        if (d.ok() && r.kept) {
            EXPECT_EQ(d.value().Skill, r.text) << r.what;
        }
    }
}

TEST(Skill, ThePackedFormMergesAndIsKeptThreeWays) {
    auto f = ReadSkill(qerpc_peer::SkillPacked(wireOf(sampleDp()), wireOf(sampleConf())));
    ASSERT_TRUE(f.ok()) << f.error().text();
    ASSERT_TRUE(f.value().conf);
    const common::SkillConf& m = *f.value().conf;
    EXPECT_EQ(m.prod_name(), "cam-pro");
    EXPECT_EQ(m.base().protocol(), "q1");
    // The lists from SkillDp replace those of SkillConf and are not appended: events {1} become
    // {7, 9}, cloud events {2} become {11}, and data point 55 gives way to 101.
    ASSERT_EQ(m.base().events_size(), 2);
    EXPECT_EQ(m.base().events(0), 7);
    EXPECT_EQ(m.base().events(1), 9);
    ASSERT_EQ(m.base().cloud_events_size(), 1);
    EXPECT_EQ(m.base().cloud_events(0), 11);
    ASSERT_EQ(m.dpids_size(), 1);
    EXPECT_EQ(m.dpids(0).dp_id(), 101u);
    // mcode is not carried anywhere into the record.
    EXPECT_EQ(f.value().text.find("model-code-x"), std::string::npos);
    EXPECT_EQ(f.value().wire.find("model-code-x"), std::string::npos);
    common::SkillConf back;
    ASSERT_TRUE(back.ParseFromString(f.value().wire));
    // Protobuf messages have no equality operator, so the two records are compared through their
    // serialised bytes.
    EXPECT_EQ(back.SerializeAsString(), m.SerializeAsString());
    // Pins the JSON spelling as well: the field name stays prod_name, not prodName, and no space
    // follows the colon.
    EXPECT_NE(f.value().text.find("\"prod_name\":\"cam-pro\""), std::string::npos) << f.value().text;
    ASSERT_EQ(f.value().cmds.size(), 2u);
    EXPECT_EQ(f.value().cmds[0].class_code, "C1");
    EXPECT_EQ(f.value().cmds[0].cmds, (std::vector<int32_t>{2610, 2614}));

    qerpc_peer::DiscoveryReply a;
    a.did = "D2";
    a.skill = qerpc_peer::SkillPacked(wireOf(sampleDp()), wireOf(sampleConf()));
    auto d = readAnswer(answerDatagram(a));
    ASSERT_TRUE(d.ok()) << d.error().text();
    ASSERT_TRUE(d.value().SkillConfRec);
    // The three ways are the parsed record, its JSON, which also serves as the plain Skill text,
    // and its protobuf bytes.
    EXPECT_EQ(d.value().SkillConfJson, d.value().Skill);
    EXPECT_EQ(d.value().SkillConfWire, f.value().wire);
    // The lookup spans all class codes: 2614 is listed under C1 and 2699 under C2, while 2600 is
    // in neither list.
    EXPECT_TRUE(d.value().SupportsCmd(2614));
    EXPECT_TRUE(d.value().SupportsCmd(2699));
    EXPECT_FALSE(d.value().SupportsCmd(2600));
}

TEST(SdkVer, TheVersionTextReadsAsANumber) {
    struct Row {
        std::string text;
        int64_t number;
    } rows[] = {
        {"2.00.04.15_x", 2000415}, {"2.00.04.16", 2000416}, {"2.0.4.15", 20415}, {"abc", 0}, {"", 0},
        {"_2.0", 0},               {"2.0a", 0},             {"1_2_3", 1},        {"12345678901234567890", 0},
    };
    for (const auto& r : rows) EXPECT_EQ(SdkVerNumber(r.text), r.number) << r.text;
}

TEST(DiscoveryAnswer, FieldsAsReportedAndTheAddressOfTheSender) {
    qerpc_peer::DiscoveryReply a("D5", "10.9.9.9");
    a.netmask = "255.255.0.0";
    a.lisPort = 8001;
    a.sdkVer = "2.00.04.15_x";
    a.mode = 3;
    a.lsign = "$Lsalt";
    a.skill = "sk";
    auto d = readAnswer(answerDatagram(a), "192.168.9.2");
    ASSERT_TRUE(d.ok()) << d.error().text();
    EXPECT_EQ(d.value().Did, "D5");
    EXPECT_EQ(d.value().Ipaddr, "192.168.9.2");
    EXPECT_EQ(d.value().Netmask, "255.255.0.0");
    EXPECT_EQ(d.value().LisPort, 8001);
    EXPECT_EQ(d.value().SdkVer, "2.00.04.15_x");
    EXPECT_EQ(d.value().Mode, 3u);
    EXPECT_EQ(d.value().Lsign, "$Lsalt");
    EXPECT_EQ(d.value().Skill, "sk");
    EXPECT_FALSE(d.value().IotDevice);
}

TEST(DiscoveryAnswer, AnythingButADiscoveryAnswerIsRefused) {
    qerpc_peer::DiscoveryReply a;
    a.did = "D6";
    Bytes garbageProto = [] {
        qerpc_peer::Push p;
        p.cmdId = kDiscoveryCmdID;
        p.rpcType = packets::kRPCAnswer;
        // Field 1 announces 127 bytes and one follows. The frame, key, command id and type are all
        // right, so only the body can cause the refusal.
        p.payload = {0x0a, 0x7f, 0x01};
        return qerpc_peer::CmdFrame(p, testsupport::RunKey(), packets::kProtoDatagram);
    }();
    // Serves as the control: it is accepted at the end, so the refused variants built from the
    // same reply fail because of what was changed in them.
    Bytes good = answerDatagram(a);
    struct Row {
        const char* what;
        Bytes data;
    } rows[] = {
        {"empty", {}},
        {"short", {'Q', 'p'}},
        {"not a packet", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"another command's answer", answerDatagram(a, 2650)},
        {"the probe itself", answerDatagram(a, kDiscoveryCmdID, packets::kRPCRequest)},
        {"garbage protobuf", garbageProto},
        {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"a stream frame", [&] {
             qerpc_peer::Push p;
             p.cmdId = kDiscoveryCmdID;
             p.rpcType = packets::kRPCAnswer;
             p.payload = qerpc_peer::DiscoveryRespPayload(a);
             return qerpc_peer::CmdFrame(p, testsupport::RunKey(), packets::kProtoStream);
         }()},
    };
    for (const auto& r : rows) EXPECT_FALSE(readAnswer(r.data).ok()) << r.what;
    EXPECT_TRUE(readAnswer(good).ok());
}

TEST(DiscoveryListen, TheTimeOutIsKeptWithinItsBounds) {
    // Values outside 1000 to 6000 do not move to the nearest bound: 999 gives 1500 and 6001 gives
    // 5000, while both bounds themselves are kept.
    struct Row {
        int64_t timeout, listen;
    } rows[] = {{0, 1500}, {500, 1500}, {999, 1500}, {1000, 1000}, {3000, 3000}, {6000, 6000}, {6001, 5000}, {7000, 5000}};
    for (const auto& r : rows) EXPECT_EQ(DiscoveryListenMs(r.timeout), r.listen) << r.timeout;
}

TEST(LocalSubnets, OnlyDirectlyConnectedSendersCount) {
    LocalSubnets s;
    s.nets = {{0xC0A80901u, 0xFFFFFF00u}, {0x7F000001u, 0xFF000000u}};
    EXPECT_TRUE(s.Contains(0xC0A80902u));   // 192.168.9.2
    EXPECT_TRUE(s.Contains(0x7F000005u));   // 127.0.0.5
    EXPECT_FALSE(s.Contains(0xC0A80A02u));  // 192.168.10.2
    EXPECT_FALSE(s.Contains(0x08080808u));
    // Reads the networks of the machine the test runs on, so its loopback interface has to be up.
    EXPECT_TRUE(LocalSubnets::Current().Contains(0x7F000001u));
}

}  // namespace
}  // namespace pellwin::uauser
