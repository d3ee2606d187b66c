// The shipped configuration: it loads, binds nothing outside 127.0.0.1 and
// lies staged beside the program in the application folder; the start-up
// line's view of a configuration keeps its secrets out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/app/conflog.h"
#include "common/app/run.h"
#include "common/global/conf.h"
#include "jsonrecord/jsonrecord.h"

namespace pellwin::app {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(ShippedConf, LoadsAndBindsOnlyLoopback) {
    // A copy: loading makes the link-signing secret beside the file.
    char t[] = "/tmp/pellwin_shipped_XXXXXX";
    ASSERT_NE(::mkdtemp(t), nullptr);
    const std::string copy = std::string(t) + "/service.json";
    fs::copy_file(PELLWIN_SHIPPED_CONF, copy);
    const auto saved = global::PrivateConf;
    auto [conf, st] = global::LoadConf(copy);
    ASSERT_TRUE(st.ok()) << st.error().text();
    ASSERT_FALSE(conf.Listen.empty());
    bool http5443 = false;
    for (const auto& lis : conf.Listen) {
        EXPECT_TRUE(LoopbackListener(lis)) << lis.Uri;
        http5443 = http5443 || lis.Uri == "http://127.0.0.1:5443";
    }
    EXPECT_TRUE(http5443) << "the client's agent_port default";
    EXPECT_EQ(conf.Public.AdminHost, "127.0.0.1");
    EXPECT_FALSE(conf.Public.AdminProf);
    EXPECT_EQ(conf.Public.McastInterface, "");
    EXPECT_EQ(conf.Public.UdpProbeAddr, "1.1.1.1:53");
    const auto& p = global::PrivateConf;
    EXPECT_EQ(p.LiveHost, "127.0.0.1");
    EXPECT_EQ(p.HTTP.Runmode, "prod");
    EXPECT_TRUE(p.HTTP.Copyrequestbody);
    EXPECT_FALSE(p.Factory.Enable);
    for (int64_t port : {p.RtmpPort, p.FlvhttpPort, p.FlvhttpsPort}) EXPECT_GE(port, 1024) << "no privileged port";
    EXPECT_TRUE(p.FlvhttpsCert.empty() && p.FlvhttpsKey.empty()) << "no key shipped";
    global::PrivateConf = saved;
    fs::remove_all(t);
}

TEST(ShippedConf, StagedBesideTheProgram) {
    const std::string dir = PELLWIN_APP_DIR;
    EXPECT_EQ(Slurp(dir + "/config/service.json"), Slurp(PELLWIN_SHIPPED_CONF));
    EXPECT_TRUE(fs::exists(dir + "/pellwin"));
}

TEST(ConfLog, LeavesOutThePrivatePartAndEveryPassword) {
    svc::MSConfig c;
    c.Listen.push_back({});
    c.Listen.back().Uri = "tcp://127.0.0.1:1";
    c.Log.SeelogPass = "seelog-secret";
    c.Log.Level = -1;
    c.Dbs.push_back({});
    c.Dbs.back().Pass = "db-secret";
    c.Dbs.back().User = "db-user";
    c.Qemqclis.push_back({});
    c.Qemqclis.back().Password = "mq-secret";
    c.PrivateConfig.text = R"({"oss_config": {"access_secret": "oss-secret"}})";
    const std::string shown = ConfLogJson(c);
    for (const char* secret : {"seelog-secret", "db-secret", "mq-secret", "oss-secret", "private_config",
                               "\"pass\"", "\"password\"", "\"seelog_pass\""})
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in " << shown;
    EXPECT_NE(shown.find("\"uri\":\"tcp://127.0.0.1:1\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"user\":\"db-user\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"level\":-1"), std::string::npos) << shown;
}

TEST(UdpSettings, ReadFromThePublicRecordWithTheirDefaults) {
    svc::MSConfig c;
    EXPECT_EQ(c.Public.McastInterface, "");
    EXPECT_EQ(c.Public.UdpProbeAddr, "1.1.1.1:53");
    ASSERT_TRUE(jsonrecord::Decode(R"({"public": {"mcast_interface": "127.0.0.1", "udp_probe_addr": "127.0.0.1:9"}})", c).ok());
    EXPECT_EQ(c.Public.McastInterface, "127.0.0.1");
    EXPECT_EQ(c.Public.UdpProbeAddr, "127.0.0.1:9");
    EXPECT_FALSE(jsonrecord::Decode(R"({"public": {"udp_probe_addr": 53}})", c).ok());
}

TEST(LoopbackListener, OnlyTheLoopbackRange) {
    struct Case {
        const char* uri;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1:5443", true}, {"tcp://127.3.4.5:1", true}, {"grpc://localhost:1", true},
        {"tcp://[::1]:1", true},         {"tcp://0.0.0.0:1", false},  {"tcp://:1", false},
        {"http://10.0.0.1:80", false},   {"udp://128.0.0.1:1", false}, {"nonsense", false},
    };
    for (const auto& c : cases) {
        svc::LisConf l;
        l.Uri = c.uri;
        EXPECT_EQ(LoopbackListener(l), c.loopback) << c.uri;
    }
}

}  // namespace
}  // namespace pellwin::app
