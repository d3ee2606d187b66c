// Loading the agent's settings: the file's outcomes, the defaults and what is
// handed on to the other modules. LoadConf fills a process-wide record, so
// each case starts from an empty one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/global/conf.h"
#include "jsonrecord/jsonrecord.h"
#include "logs/qelog.h"
#include "oss/core/settings.h"
#include "qerpc/packets/defaultkey.h"
#include "support/log_capture.h"

namespace pellwin::global {
namespace {

namespace fs = std::filesystem;

class Conf : public ::testing::Test {
protected:
    void SetUp() override {
        PrivateConf = PrivateConfig{};
        dir_ = fs::temp_directory_path() / ("pellwin-conf-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::unsetenv("PELLWIN_API_TOKEN");
    }
    void TearDown() override {
        fs::remove_all(dir_);
        PrivateConf = PrivateConfig{};
        ::unsetenv("PELLWIN_API_TOKEN");
    }
    // A configuration file with this private_config (a JSON object text) and
    // no env files of the machine.
    std::string file(const std::string& privateConfig, const std::string& outerExtra = "") {
        const fs::path p = dir_ / "service.json";
        std::ofstream(p) << "{" << outerExtra << R"("private_config": )" << privateConfig << "}";
        return p.string();
    }
    std::string noEnv() const { return R"("env_files": [")" + (dir_ / "absent.env").string() + R"("])"; }
    fs::path dir_;
};

TEST_F(Conf, SessionTimeoutOutsideItsRangeBecomesThirty) {
    struct Case {
        const char* value;
        int64_t want;
    } cases[] = {{"7", 30}, {"8", 8}, {"180", 180}, {"181", 30}, {"-5", 30}, {nullptr, 30}};
    for (const auto& c : cases) {
        PrivateConf = PrivateConfig{};
        const std::string body = c.value ? std::string(R"("session_timeout": )") + c.value + "," : "";
        auto [outer, st] = LoadConf(file("{" + body + noEnv() + "}"));
        ASSERT_TRUE(st.ok()) << st.error().text();
        EXPECT_EQ(PrivateConf.SessionTimeout, c.want) << (c.value ? c.value : "absent");
    }
}

TEST_F(Conf, DefaultsFillOnlyWhatIsEmpty) {
    auto [outer, st] = LoadConf(file("{" + noEnv() + "}"));
    ASSERT_TRUE(st.ok()) << st.error().text();
    const PrivateConfig& c = PrivateConf;
    EXPECT_EQ(c.MaxConnLength, 30);
    EXPECT_EQ(c.CloudConfig.CacheDir, "./cloud_cache");
    EXPECT_EQ(c.CloudConfig.ConnectionTimeoutSec, 8);
    EXPECT_EQ(c.CloudConfig.ReadWriteTimeoutSec, 60);
    EXPECT_EQ(c.CloudConvTool, "./tool/tq_cloud");
    EXPECT_EQ(c.CloudDownPath, "/media/sharenfs/pellwin/down_cloud_file");
    EXPECT_EQ(c.ApiAddr, "https://127.0.0.1:6443");
    EXPECT_EQ(c.LiveDomain, "127.0.0.1");
    EXPECT_EQ(c.RtmpPort, 6603);
    EXPECT_EQ(c.FlvhttpPort, 80);
    EXPECT_EQ(c.FlvhttpsPort, 443);
    EXPECT_EQ(c.MjpeghttpsPort, 5443);
    EXPECT_EQ(c.RecordDir, "../conf/record");

    // The cache folder and its two time-outs go together, both ways.
    PrivateConf = PrivateConfig{};
    ASSERT_TRUE(LoadConf(file(R"({"cloud_config": {"cache_dir": "/c"}, )" + noEnv() + "}")).second.ok());
    EXPECT_EQ(PrivateConf.CloudConfig.CacheDir, "/c");
    EXPECT_EQ(PrivateConf.CloudConfig.ConnectionTimeoutSec, 0);
    EXPECT_EQ(PrivateConf.CloudConfig.ReadWriteTimeoutSec, 0);
    PrivateConf = PrivateConfig{};
    ASSERT_TRUE(LoadConf(file(R"({"cloud_config": {"connection_timeoutsec": 99}, )" + noEnv() + "}")).second.ok());
    EXPECT_EQ(PrivateConf.CloudConfig.CacheDir, "./cloud_cache");
    EXPECT_EQ(PrivateConf.CloudConfig.ConnectionTimeoutSec, 8);
    EXPECT_EQ(PrivateConf.CloudConfig.ReadWriteTimeoutSec, 60);
}

TEST_F(Conf, ValuesTheFileGivesAreKept) {
    const std::string body = R"({"max_conn_length": 12, "session_timeout": 100, "api_addr": "https://api.example:1",
        "live_domain": "live.example", "cloud_conv_tool": "/t", "cloud_down_path": "/d", "record_dir": "/r",
        "rtmp_port": 1935, "flvhttp_port": 8080, "flvhttps_port": 8443, "mjpeghttps_port": 9443,
        "cloud_config": {"cache_dir": "/cc", "connection_timeoutsec": 3, "readwrite_timeoutsec": 4},
        "http": {"Msg404": "nope", "runmode": "prod"}, "factory": {"enable": true, "onlydids": ["d1"]},
        "default_client_secret": "dcs", )" + noEnv() + "}";
    auto [outer, st] = LoadConf(file(body));
    ASSERT_TRUE(st.ok()) << st.error().text();
    PrivateConfig want;
    ASSERT_TRUE(jsonrecord::Decode(body, want).ok());
    EXPECT_EQ(jsonrecord::EncodeIndented(PrivateConf).value(), jsonrecord::EncodeIndented(want).value());
}

TEST_F(Conf, FileOutcomes) {
    // Missing file.
    auto missing = LoadConf((dir_ / "none.json").string());
    ASSERT_FALSE(missing.second.ok());
    EXPECT_EQ(missing.second.error().text(), "配置文件不存在");
    EXPECT_EQ(PrivateConf.SessionTimeout, 30) << "defaults on every path";

    // No private_config: the reader's own error.
    const fs::path p = dir_ / "outer.json";
    std::ofstream(p) << R"({"listen": [{"uri": "tcp://:1"}]})";
    auto none = LoadConf(p.string());
    ASSERT_FALSE(none.second.ok());
    EXPECT_EQ(none.second.error().text().rfind("json: ", 0), 0u) << none.second.error().text();
    EXPECT_EQ(none.first.Listen.size(), 1u) << "the outer record read so far";

    // A wrong type inside private_config leaves the record untouched.
    PrivateConf = PrivateConfig{};
    auto bad = LoadConf(file(R"({"rtmp_port": 1935, "session_timeout": "long"})"));
    ASSERT_FALSE(bad.second.ok());
    EXPECT_NE(bad.second.error().text().find("PrivateConfig.session_timeout"), std::string::npos);
    EXPECT_EQ(PrivateConf.RtmpPort, 6603) << "nothing half-applied";

    // -ep: no file is read, not even a missing one.
    PrivateConf = PrivateConfig{};
    auto ep = LoadConf((dir_ / "does-not-exist.json").string(), "10.0.0.1:2379");
    EXPECT_TRUE(ep.second.ok());
    EXPECT_TRUE(ep.first.Listen.empty());
    EXPECT_EQ(PrivateConf.RtmpPort, 6603);
    EXPECT_EQ(PrivateConf.SessionTimeout, 30);
}

TEST_F(Conf, SettingsDefaultsAndTheirHandOn) {
    auto [outer, st] = LoadConf(file("{" + noEnv() + "}"));
    ASSERT_TRUE(st.ok());
    const PrivateConfig& c = PrivateConf;
    EXPECT_EQ(c.LiveHost, "127.0.0.1");
    EXPECT_EQ(c.RecordMaxBytes, 64LL << 20);
    EXPECT_EQ(c.RecordMaxSec, 300);
    EXPECT_EQ(c.ClientOrigin, "http://origin");
    EXPECT_TRUE(c.CorsOrigins.empty());
    EXPECT_EQ(outer.Public.AdminHost, "127.0.0.1");
    EXPECT_TRUE(outer.Log.Mask);
    EXPECT_EQ(c.ViewsDir, "views");
    EXPECT_EQ(c.WsWriteTimeoutMs, 5000);
    EXPECT_EQ(c.WsQueueBytes, 8LL << 20);
    EXPECT_EQ(c.WsReadLimitBytes, 16LL << 20);
    EXPECT_EQ(c.LanPort, 0);
    EXPECT_EQ(c.DiscoveryApAddrs, (std::vector<std::string>{"192.168.9.255"}));
    EXPECT_EQ(c.GlbsPorts, (std::vector<int64_t>{53, 465, 8000}));
    EXPECT_EQ(c.IotgwPort, 80);
    EXPECT_TRUE(c.UpnpIgdUrl.empty());
    EXPECT_TRUE(c.UpnpMulticastIf.empty());
    EXPECT_EQ(c.SeelogPorts, (std::vector<int64_t>{80, 8008}));
    EXPECT_EQ(c.DumpDir, "/media/qorviot/pellwin/record");
    EXPECT_EQ(c.CloudCleanDir, "/media/qorviot/pellwin/bin/down_cloud_file");

    auto live = LiveServerConfig();
    EXPECT_EQ(live.ListenHost, "127.0.0.1");
    EXPECT_EQ(live.RtmpAddr, ":6603");
    EXPECT_FALSE(live.HttpsFlvEnable) << "no certificate, no HTTPS-FLV";
}

TEST_F(Conf, LiveServerAndStorageTakeTheirSettings) {
    ASSERT_TRUE(LoadConf(file(R"({"live_host": "0.0.0.0", "record_max_bytes": 1024, "record_max_sec": 9,
        "rtmp_port": 1935, "flvhttps_cert": "/c.pem", "flvhttps_key": "/k.pem", "ca_file": "/ca.pem",
        "ali_sts_endpoint": "https://127.0.0.1:1/sts", )" + noEnv() + "}"))
                    .second.ok());
    auto live = LiveServerConfig();
    EXPECT_EQ(live.ListenHost, "0.0.0.0");
    EXPECT_EQ(live.RecordMaxBytes, 1024);
    EXPECT_EQ(live.RecordMaxSec, 9);
    EXPECT_EQ(live.RtmpAddr, ":1935");
    EXPECT_TRUE(live.HttpsFlvEnable);
    EXPECT_EQ(live.HttpsCertFile, "/c.pem");
    const auto storage = oss::core::GetStorageSettings();
    EXPECT_EQ(storage.http.caFile, "/ca.pem");
    EXPECT_EQ(storage.aliStsEndpoint, "https://127.0.0.1:1/sts");
    EXPECT_EQ(storage.txStsEndpoint, "https://sts.tencentcloudapi.com") << "unset: as built in";
}

TEST_F(Conf, TheGatewaySettingsAreRead) {
    ASSERT_TRUE(LoadConf(file(R"({"upnp_igd_url": "http://127.0.0.1:1/rootDesc.xml", "upnp_multicast_if": "127.0.0.1", )" +
                              noEnv() + "}"))
                    .second.ok());
    EXPECT_EQ(PrivateConf.UpnpIgdUrl, "http://127.0.0.1:1/rootDesc.xml");
    EXPECT_EQ(PrivateConf.UpnpMulticastIf, "127.0.0.1");
}

TEST_F(Conf, TheEnvironmentTokenBeatsTheConfiguredOne) {
    ASSERT_TRUE(LoadConf(file(R"({"api_token": "from-file", )" + noEnv() + "}")).second.ok());
    EXPECT_EQ(ApiToken(), "from-file");
    ::setenv("PELLWIN_API_TOKEN", "from-env", 1);
    EXPECT_EQ(ApiToken(), "from-env");
}

TEST_F(Conf, NoTokenAtAllIsWarnedAbout) {
    testsupport::LogCapture logs;
    ASSERT_TRUE(LoadConf(file("{" + noEnv() + "}")).second.ok());
    EXPECT_TRUE(logs.Has("no api token configured", "warn"));
}

TEST_F(Conf, EnvFilesAreAppliedAndMaskingFollowsTheLogSetting) {
    const fs::path env = dir_ / "agent.env";
    std::ofstream(env) << "PELLWIN_CONF_TEST_VALUE=applied\n";
    fs::permissions(env, fs::perms(0600));
    ::unsetenv("PELLWIN_CONF_TEST_VALUE");
    testsupport::LogCapture logs;  // the default logger for this case
    ASSERT_TRUE(LoadConf(file(R"({"env_files": [")" + env.string() + R"("]})", R"("log": {"mask": false},)"))
                    .second.ok());
    ASSERT_NE(std::getenv("PELLWIN_CONF_TEST_VALUE"), nullptr);
    EXPECT_STREQ(std::getenv("PELLWIN_CONF_TEST_VALUE"), "applied");
    EXPECT_FALSE(logs::DefaultLog()->SecLog());
    PrivateConf = PrivateConfig{};
    ASSERT_TRUE(LoadConf(file("{" + noEnv() + "}")).second.ok());
    EXPECT_TRUE(logs::DefaultLog()->SecLog());
    ::unsetenv("PELLWIN_CONF_TEST_VALUE");
}

TEST_F(Conf, TheConfiguredPacketKeyIsTheDefaultKeyBeforeTheFirstPacket) {
    // No packet has been made in this program yet.
    ASSERT_TRUE(LoadConf(file(R"({"qerpc_default_key": "k-0123456789abcdef", )" + noEnv() + "}")).second.ok());
    const Bytes& key = packets::DefaultKey();
    EXPECT_EQ(std::string(key.begin(), key.end()), "k-0123456789abcdef");
}

TEST_F(Conf, NoSecretReachesTheLog) {
    testsupport::LogCapture logs;
    const std::string secrets[] = {"pw-db-7731", "sec-oss-5521", "dcs-9981", "tok-4411", "key-8871", "lck-6651"};
    const std::string body = R"({"oss_config": {"access_secret": "sec-oss-5521", "access_key": "ak"},
        "default_client_secret": "dcs-9981", "api_token": "tok-4411", "qerpc_default_key": "key-8871",
        "local_conn_key": "lck-6651", "session_timeout": "bad", )" + noEnv() + "}";
    auto r = LoadConf(file(body, R"("dbs": [{"pass": "pw-db-7731"}],)"));
    EXPECT_FALSE(r.second.ok());
    logs::DefaultLog()->Errorf("g.LoadConf(%s), error: %s.", (dir_ / "service.json").string(), r.second.error());
    const auto lines = logs.RawLines();
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines)
        for (const auto& s : secrets) EXPECT_EQ(line.find(s), std::string::npos) << line;
}

// The sample configuration documents the defaults: loading it changes no
// setting of this installation.
TEST_F(Conf, TheSampleConfigurationHoldsTheDefaults) {
    // Loaded from a copy: loading makes the link-signing secret beside the
    // file, which must not land in the source tree.
    const fs::path sample = dir_ / "service.sample.json";
    fs::copy_file(SAMPLE_CONFIG, sample);
    auto [outer, st] = LoadConf(sample.string());
    ASSERT_TRUE(st.ok()) << st.error().text();
    PrivateConfig defaults;
    setConfDefault(defaults);
    const auto text = [](const jsonrecord::Field<PrivateConfig>& f, const PrivateConfig& c) {
        rapidjson::StringBuffer buf;
        jsonrecord::Writer w(buf);
        EXPECT_TRUE(f.encode(c, w).ok());
        return std::string(buf.GetString(), buf.GetSize());
    };
    bool inSettings = false;
    int compared = 0;
    for (const auto& f : PrivateConfig::Fields().fields) {
        inSettings = inSettings || std::string(f.key) == "env_files";
        if (!inSettings) continue;
        EXPECT_EQ(text(f, PrivateConf), text(f, defaults)) << f.key;
        ++compared;
    }
    EXPECT_GT(compared, 20);
    EXPECT_EQ(PrivateConf.SessionTimeout, defaults.SessionTimeout);
    EXPECT_EQ(PrivateConf.RtmpPort, defaults.RtmpPort);
    EXPECT_TRUE(outer.Log.Mask);
}

}  // namespace
}  // namespace pellwin::global
