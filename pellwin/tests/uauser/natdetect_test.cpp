// The NAT detection pass against the two fake NAT servers on loopback, the
// NAT server found through the fake directory as a session finds it.
#include <gtest/gtest.h>

#include "directory_rig.h"
#include "fake_glbs.h"
#include "fake_nat.h"
#include "peer_proto.h"
#include "ravlink/ravlinknat/NatTest1.pb.h"
#include "ravlink/ravlinknat/NatTest2.pb.h"
#include "ravlink/ravlinknat/ReportNat.pb.h"
#include "support/free_port.h"
#include "support/log_capture.h"
#include "support/run_key.h"
#include "testsupport/wait.h"
#include "uauser/conncache/natdetect.h"

namespace pellwin::uauser {
namespace {

constexpr const char* kClientId = "client-nat";
constexpr const char* kSecret = "secret-nat";

// A session whose directory names a NAT server at that udp port.
ConnCachePtr sessionWithNatServer(uint16_t natPort, std::unique_ptr<fake_glbs::FakeGlbs>& dir) {
    fake_glbs::FakeGlbs::Config cfg;
    cfg.key = testsupport::RunKey();
    cfg.clientId = kClientId;
    cfg.clientSecret = kSecret;
    ::common::ResSrv nat;
    nat.set_res_srv(kSrvNat);
    nat.set_ipaddr("127.0.0.1");
    nat.add_ports(natPort);
    dir = testing::StartDirectory("udp", kClientId, kSecret, {nat});
    auto conf = NewConfig(nullptr);
    EXPECT_TRUE(conf->SetUserPass("user-nat", "pass-nat").ok());
    EXPECT_TRUE(conf->SetClientID(kClientId, kSecret).ok());
    EXPECT_TRUE(conf->AddGlbsAddr(Sprintf("udp://127.0.0.1:%d", dir->Port())).ok());
    auto cache = std::make_shared<ConnCache>(conf, [](const std::string&) { return true; });
    EXPECT_TRUE(cache->Start().ok());
    EXPECT_TRUE(cache->Server(kSrvNat));
    return cache;
}

int portOf(const std::string& from) {
    std::string ip;
    int port = 0;
    EXPECT_TRUE(qerpc_peer::SplitAddr(from, ip, port)) << from;
    return port;
}

TEST(NatDetectPass, OutsideAddressesDecideTheTypeAndTheReportSetsUpnp) {
    struct Case {
        const char* name;
        int32_t secondSeenPort;
        int32_t type;
    };
    for (const Case& c : {Case{"same outside address", 0, kNatTypeCone},
                          Case{"another outside port", 1, kNatTypeSymmetric}}) {
        SCOPED_TRACE(c.name);
        fake_nat::FakeNat::Config ncfg;
        ncfg.key = testsupport::RunKey();
        ncfg.upnp = 1;
        ncfg.secondSeenPort = c.secondSeenPort;
        fake_nat::FakeNat nat(ncfg);
        std::string error;
        ASSERT_TRUE(nat.Start(error)) << error;
        std::unique_ptr<fake_glbs::FakeGlbs> dir;
        auto cache = sessionWithNatServer(nat.Port(), dir);

        NatRecord rec;
        NatDetectInto(rec, cache, cache->Conf());
        const auto got = rec.Get();
        EXPECT_EQ(got.nat_type(), c.type);
        EXPECT_EQ(got.outside_ip(), "127.0.0.1");
        EXPECT_EQ(got.upnp(), 1) << "the report's answer is stored";
        EXPECT_TRUE(rec.Detected());

        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
            return !qerpc_peer::Requests<ReportNat::Req>(nat.First().Frames(), fake_nat::kReportNat).empty();
        }));
        std::vector<std::string> from1;
        for (const auto& f : nat.First().Frames())
            if (f.cmdId == fake_nat::kNatTest1 && f.rpcType == 0) from1.push_back(f.from);
        const auto ones = qerpc_peer::Requests<NatTest1::Req>(nat.First().Frames(), fake_nat::kNatTest1);
        ASSERT_EQ(ones.size(), 2u);
        ASSERT_EQ(from1.size(), 2u);
        EXPECT_EQ(from1[0], from1[1]) << "both from one socket";
        for (const auto& r : ones) {
            EXPECT_EQ(r.auth_type(), 2 + 10 * portOf(from1[0]));
            EXPECT_EQ(r.user_id(), "user-nat");
            EXPECT_TRUE(r.did().empty());
        }
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
            return qerpc_peer::Requests<NatTest2::Req>(nat.Second().Frames(), fake_nat::kNatTest2).size() >= 2;
        }));
        const auto twos = qerpc_peer::Requests<NatTest2::Req>(nat.Second().Frames(), fake_nat::kNatTest2);
        EXPECT_EQ(twos.size(), 2u);
        for (const auto& r : twos) EXPECT_EQ(r.auth_type(), 2);
        for (const auto& f : nat.Second().Frames()) {
            if (f.cmdId == fake_nat::kNatTest2) {
                EXPECT_EQ(f.from, from1[0]) << "the second stage from the same socket";
            }
        }
        EXPECT_TRUE(qerpc_peer::Requests<NatTest2::Req>(nat.First().Frames(), fake_nat::kNatTest2).empty());

        const auto reports = qerpc_peer::Requests<ReportNat::Req>(nat.First().Frames(), fake_nat::kReportNat);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].auth_type(), 2);
        EXPECT_EQ(reports[0].nat().nat_type(), c.type);
        EXPECT_EQ(reports[0].nat().outside_ip(), "127.0.0.1");

        // Right after a pass: skipped with its line, nothing sent.
        testsupport::LogCapture logs;
        NatDetectInto(rec, cache, cache->Conf());
        EXPECT_TRUE(logs.Has("频繁调用NAT检查"));
        EXPECT_TRUE(logs.Has("< 4000, skip."));
        EXPECT_EQ(qerpc_peer::Requests<NatTest1::Req>(nat.First().Frames(), fake_nat::kNatTest1).size(), 2u);
        nat.Stop();
        dir->Stop();
    }
}

TEST(NatDetectPass, NoAnswerLeavesTheTypeUnknownAndUndetected) {
    std::unique_ptr<fake_glbs::FakeGlbs> dir;
    auto cache = sessionWithNatServer(testsupport::FreePort(SOCK_DGRAM), dir);
    NatRecord rec;
    NatDetectInto(rec, cache, cache->Conf());
    EXPECT_EQ(rec.Get().nat_type(), kNatTypeUnknown);
    EXPECT_FALSE(rec.Detected());
    dir->Stop();
}

TEST(NatDetectPass, NoNatServerInTheListSendsNothing) {
    auto conf = NewConfig(nullptr);
    auto cache = std::make_shared<ConnCache>(conf, [](const std::string&) { return true; });
    testsupport::LogCapture logs;
    NatRecord rec;
    NatDetectInto(rec, cache, conf);
    EXPECT_TRUE(logs.Has("no NAT server"));
    EXPECT_FALSE(rec.Detected());
    EXPECT_EQ(rec.Get().nat_type(), 0);
}

}  // namespace
}  // namespace pellwin::uauser
