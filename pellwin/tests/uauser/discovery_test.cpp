// The LAN search against fake cameras on loopback: what it keeps, in which
// order, how long it listens and how it stands up to junk.
#include <gtest/gtest.h>

#include <future>

#include "lan_cameras.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"
#include "uauser/wifiap.h"

namespace pellwin::uauser {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;
using qerpc_peer::DiscoveryReply;

// A search that never leaves the host: the targets and the access points it
// is given, nothing else.
WifiAP loopbackAP(std::vector<std::string> aps = {}) {
    WifiAP ap(std::move(aps));
    ap.SetSubnetBroadcasts({});
    return ap;
}

std::vector<std::string> didsOf(const std::vector<DeviceInfo>& devs) {
    std::vector<std::string> out;
    for (const auto& d : devs) out.push_back(d.Did);
    return out;
}

TEST(LanSearch, OneCameraAtTheAddressItAnsweredFromNotTheOneItClaims) {
    std::string err;
    auto cam = testing::startCamera("127.0.0.1", 0, err);
    ASSERT_TRUE(cam) << err;
    DiscoveryReply a("D1", "192.168.1.50");
    a.lisPort = 6688;
    a.sdkVer = "2.00.04.16";
    a.lsign = "$Lsalt";
    a.skill = R"({"prod_name":"p"})";
    ASSERT_TRUE(cam->ScriptDiscovery(a, err)) << err;
    auto devs = loopbackAP().DiscoveryAll("127.0.0.1", "D1", "C", cam->Port(), 500);
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_EQ(devs[0].Did, "D1");
    EXPECT_EQ(devs[0].Ipaddr, "127.0.0.1");
    EXPECT_EQ(devs[0].LisPort, 6688);
    EXPECT_EQ(devs[0].Lsign, "$Lsalt");
    EXPECT_EQ(SdkVerNumber(devs[0].SdkVer), 2000416);
    EXPECT_EQ(devs[0].Skill, R"({"prod_name":"p"})");
    // The probe carried the caller's did and class code.
    auto frames = cam->Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_NE(frames[0].json.find("\"did\":\"D1\""), std::string::npos) << frames[0].json;
    EXPECT_NE(frames[0].json.find("\"class_code\":\"C\""), std::string::npos) << frames[0].json;
}

TEST(LanSearch, TheFirstAnswerOfADidWinsAndAnotherClaimIsLogged) {
    testsupport::LogCapture log;
    std::string err;
    auto cams = testing::startCameras(2, err);
    ASSERT_EQ(cams.size(), 2u) << err;
    for (auto& c : cams) testing::silence(*c);
    auto ap = loopbackAP({"127.0.0.2"});
    auto search = std::async(std::launch::async, [&] { return ap.DiscoveryAll("127.0.0.1", "", "", cams[0]->Port(), 500); });
    ASSERT_TRUE(cams[0]->WaitProbes(1, 10s));
    ASSERT_TRUE(cams[1]->WaitProbes(1, 10s));
    DiscoveryReply first("D"), second("D");
    first.lsign = "first";
    second.lsign = "second";
    EXPECT_EQ(cams[0]->AnswerDiscovery(first), 1);
    EXPECT_EQ(cams[1]->AnswerDiscovery(second), 1);
    auto devs = search.get();
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_EQ(devs[0].Ipaddr, "127.0.0.1");
    EXPECT_EQ(devs[0].Lsign, "first");
    EXPECT_TRUE(log.Has("did D claimed by 127.0.0.2", "warn")) ;
}

TEST(LanSearch, ThreeCamerasComeBackInTheOrderTheyAnswered) {
    std::string err;
    auto cams = testing::startCameras(3, err);
    ASSERT_EQ(cams.size(), 3u) << err;
    for (auto& c : cams) testing::silence(*c);
    auto ap = loopbackAP({"127.0.0.2", "127.0.0.3"});
    auto search = std::async(std::launch::async, [&] { return ap.DiscoveryAll("127.0.0.1", "", "", cams[0]->Port(), 500); });
    for (auto& c : cams) ASSERT_TRUE(c->WaitProbes(1, 10s));
    for (size_t i : {2u, 0u, 1u}) cams[i]->AnswerDiscovery(DiscoveryReply{"cam" + std::to_string(i + 1)});
    auto devs = search.get();
    EXPECT_EQ(didsOf(devs), (std::vector<std::string>{"cam3", "cam1", "cam2"}));
    ASSERT_EQ(devs.size(), 3u);
    EXPECT_EQ(devs[0].Ipaddr, "127.0.0.3");
    EXPECT_EQ(devs[1].Ipaddr, "127.0.0.1");
}

TEST(LanSearch, AnUnreadableAnswerIsDroppedAndTheOthersKept) {
    std::string err;
    auto cam = testing::startCamera("127.0.0.1", 0, err);
    ASSERT_TRUE(cam) << err;
    DiscoveryReply bad{"BAD"};
    bad.skill = std::string("\x55\xAA\x80\x01", 4) + std::string(20, 'x');
    DiscoveryReply gz{"GZ"};
    gz.skill = qerpc_peer::SkillGzip(std::string(4096, 'k'));
    ASSERT_TRUE(cam->ScriptDiscovery(DiscoveryReply{"OK1"}, err, 0, {bad, gz}));
    auto devs = loopbackAP().DiscoveryAll("127.0.0.1", "", "", cam->Port(), 500);
    EXPECT_EQ(didsOf(devs), (std::vector<std::string>{"OK1", "GZ"}));
    ASSERT_EQ(devs.size(), 2u);
    EXPECT_EQ(devs[1].Skill, std::string(4096, 'k'));
}

TEST(LanSearch, ListensForTheBoundedTimeAndProbesEvery350ms) {
    // Checked loosely: at least the time, and well under twice it.
    const int32_t timeouts[] = {500, 1000, 3000, 6000, 7000};
    const int64_t listens[] = {1500, 1000, 3000, 6000, 5000};
    std::vector<std::unique_ptr<qerpc_peer::CameraMode>> cams;
    std::vector<std::future<int64_t>> runs;
    for (int32_t t : timeouts) {
        std::string err;
        auto cam = testing::startCamera("127.0.0.1", 0, err);
        ASSERT_TRUE(cam) << err;
        ASSERT_TRUE(cam->ScriptDiscovery(DiscoveryReply{"T" + std::to_string(t)}, err));
        const uint16_t port = cam->Port();
        cams.push_back(std::move(cam));
        runs.push_back(std::async(std::launch::async, [port, t] {
            auto start = std::chrono::steady_clock::now();
            auto devs = loopbackAP().DiscoveryAll("127.0.0.1", "", "", port, t);
            EXPECT_EQ(devs.size(), 1u) << t;
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
        }));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        int64_t took = runs[i].get();
        EXPECT_GE(took, listens[i]) << timeouts[i];
        EXPECT_LT(took, 2 * listens[i]) << timeouts[i];
    }
    // 3000 ms at one probe per 350 ms: about nine.
    EXPECT_GE(cams[2]->Probes(), 6u);
    EXPECT_LE(cams[2]->Probes(), 12u);
}

TEST(LanSearch, AFloodOfJunkEndsOnTimeWithTheGoodAnswersIntact) {
    testsupport::LogCapture log;
    std::string err;
    auto cams = testing::startCameras(2, err);
    ASSERT_EQ(cams.size(), 2u) << err;
    ASSERT_TRUE(cams[0]->ScriptDiscovery(DiscoveryReply{"GOOD1"}, err));
    testing::silence(*cams[1]);
    auto ap = loopbackAP({"127.0.0.2"});
    auto start = std::chrono::steady_clock::now();
    auto search = std::async(std::launch::async, [&] { return ap.DiscoveryAll("127.0.0.1", "", "", cams[0]->Port(), 3000); });
    ASSERT_TRUE(cams[1]->WaitProbes(1, 10s));
    qerpc_peer::Push wrongId;
    wrongId.cmdId = 2650;
    wrongId.rpcType = pellwin::packets::kRPCAnswer;
    wrongId.payload = qerpc_peer::DiscoveryRespPayload(DiscoveryReply{"EVIL"});
    const std::vector<qerpc_peer::Bytes> junk = {
        {},
        {'Q'},
        qerpc_peer::Bytes(1400, 0xEE),
        qerpc_peer::CmdFrame(wrongId, testsupport::RunKey(), pellwin::packets::kProtoDatagram),
        [] {
            qerpc_peer::Push p;
            p.cmdId = 2600;
            p.rpcType = pellwin::packets::kRPCAnswer;
            p.payload = qerpc_peer::Bytes(64, 0xFF);
            return qerpc_peer::CmdFrame(p, testsupport::RunKey(), pellwin::packets::kProtoDatagram);
        }(),
    };
    for (int i = 0; i < 10000; ++i) cams[1]->Peer().SendDatagram(junk[static_cast<size_t>(i) % junk.size()]);
    // The second camera answers only from now on, after the flood.
    const size_t before = cams[1]->Probes();
    ASSERT_TRUE(cams[1]->ScriptDiscovery(DiscoveryReply{"GOOD2"}, err));
    ASSERT_TRUE(cams[1]->WaitProbes(before + 1, 10s));
    auto devs = search.get();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(didsOf(devs), (std::vector<std::string>{"GOOD1", "GOOD2"}));
    EXPECT_LT(took, 6000ms);
    // Drops are logged a few lines, then counted; never one line each.
    EXPECT_LE(log.Count("dropped"), 20);
    EXPECT_GE(log.Count("dropped"), 1);
}

TEST(LanSearch, NeverFailsOnlyFindsNothing) {
    testsupport::LogCapture log;
    std::string err;
    auto cam = testing::startCamera("127.0.0.1", 0, err);
    ASSERT_TRUE(cam) << err;
    testing::silence(*cam);
    EXPECT_TRUE(loopbackAP().DiscoveryAll("127.0.0.1", "", "", cam->Port(), 500).empty());
    EXPECT_TRUE(loopbackAP().DiscoveryAll("not-an-address", "", "", cam->Port(), 500).empty());
    EXPECT_TRUE(log.Has("qerpc discovery, no discovery target address", "warn"));
    EXPECT_TRUE(loopbackAP().DiscoveryAll("127.0.0.1", "", "", 70000, 500).empty());
    EXPECT_TRUE(log.Has("port 70000 out of range", "warn"));
}

}  // namespace
}  // namespace pellwin::uauser
