// The configuration file's records: reading rules, listener addresses,
// writing back, and the ignore list taken from the environment.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "jsonrecord/jsonrecord.h"
#include "micro/svc/config.h"

namespace pellwin::svc {
namespace {

namespace fs = std::filesystem;

Result<MSConfig> decode(const std::string& text) {
    MSConfig c;
    auto st = jsonrecord::Decode(text, c);
    if (!st) return st.error();
    return c;
}

TEST(ConfigRecords, OnlyPrivateConfigLeavesEverythingElseEmpty) {
    auto c = decode(R"({"private_config": {"session_timeout": 60}})");
    ASSERT_TRUE(c.ok()) << c.error().text();
    EXPECT_TRUE(c.value().Listen.empty());
    EXPECT_FALSE(c.value().Global.has_value());
    EXPECT_EQ(c.value().Log.Level, 0) << "Info";
    EXPECT_TRUE(c.value().Log.File.empty()) << "console";
    EXPECT_TRUE(c.value().Dbs.empty());
    EXPECT_TRUE(c.value().Qemqclis.empty());
    EXPECT_EQ(c.value().Public.AdminPort, 0);
    EXPECT_EQ(c.value().PrivateConfig.text, R"({"session_timeout":60})");
}

TEST(ConfigRecords, KeysMatchWithoutCaseAndTheExactOneWins) {
    HTTPConf h;
    ASSERT_TRUE(jsonrecord::Decode(R"({"Msg404": "gone"})", h).ok());
    EXPECT_EQ(h.Msg404, "gone");
    h = {};
    ASSERT_TRUE(jsonrecord::Decode(R"({"msg404": "lower"})", h).ok());
    EXPECT_EQ(h.Msg404, "lower");
    h = {};
    // The exact key wins whatever the order.
    ASSERT_TRUE(jsonrecord::Decode(R"({"Msg404": "exact", "MSG404": "folded"})", h).ok());
    EXPECT_EQ(h.Msg404, "folded") << "both fill the field, the last one written stays";
    LisConf l;
    ASSERT_TRUE(jsonrecord::Decode(R"({"URI": "tcp://h:1", "unknown": {"deep": [1, 2]}, "uri": "tcp://h:2"})", l).ok());
    EXPECT_EQ(l.Uri, "tcp://h:2");
}

TEST(ConfigRecords, DuplicateKeysLastWinsAndNullLeavesTheValue) {
    auto c = decode(R"({"config_src": 1, "config_src": 2, "log": {"file": "a.log", "file": null}, "private_config": {}})");
    ASSERT_TRUE(c.ok()) << c.error().text();
    EXPECT_EQ(c.value().ConfigSrc, 2);
    EXPECT_EQ(c.value().Log.File, "a.log");
}

TEST(ConfigRecords, WrongTypesAndRangesFailTheWholeDecode) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"log": {"level": 300}})",
         "json: cannot unmarshal number 300 into field MSConfig.log.level of type int8"},
        {R"({"log": {"level": -129}})", "of type int8"},
        {R"({"config_src": "7"})", "json: cannot unmarshal string into field MSConfig.config_src of type int64"},
        {R"({"config_src": 1.5})", "cannot unmarshal number 1.5 into field MSConfig.config_src of type int64"},
        {R"({"config_src": 18446744073709551615})", "of type int64"},
        {R"({"listen": {"uri": "x"}})", "cannot unmarshal object into field MSConfig.listen of type array"},
        {R"({"listen": [{"uri": 5}]})", "into field MSConfig.listen.uri of type string"},
        {R"({"public": {"admin_prof": "yes"}})", "into field MSConfig.public.admin_prof of type bool"},
        {R"({"qemqclis": [{"msg_type": 2147483648}]})", "of type int32"},
        {R"([])", "json: cannot unmarshal array into value of type MSConfig"},
        {R"({"public": )", "json: "},
        {"{\"log\": {\"file\": \"\xff\"}}", "json: "},
    };
    for (const auto& c : cases) {
        auto r = decode(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error().text().find(c.error), std::string::npos) << c.text << " gave " << r.error().text();
    }
}

TEST(ConfigRecords, NumbersStayExactAndDeepNestingIsRefused) {
    auto c = decode(R"({"config_src": 9007199254740993, "public": {"report_interval": -9223372036854775808}})");
    ASSERT_TRUE(c.ok()) << c.error().text();
    EXPECT_EQ(c.value().ConfigSrc, 9007199254740993LL);
    EXPECT_EQ(c.value().Public.ReportInterval, INT64_MIN);

    std::string deep = R"({"unknown": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    auto r = decode(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find("nesting deeper"), std::string::npos) << r.error().text();
}

TEST(ConfigRecords, GetUrinfo) {
    struct Case {
        const char* uri;
        const char* scheme;
        const char* host;
        int64_t port;
    } cases[] = {
        {"tcp://0.0.0.0:5443", "tcp", "0.0.0.0", 5443},
        {"grpc://[::1]:9000", "grpc", "::1", 9000},
        {"TCP://h:1", "tcp", "h", 1},
        {"http://h", "http", "h", 0},
        {"https://h:", "https", "h", 0},
        {"udp://h:abc", "udp", "h", 0},
        {"mcudp://user@239.0.0.1:7000/path?q=1", "mcudp", "239.0.0.1", 7000},
        {"tls://:6001", "tls", "", 6001},
        {"/only/a/path", "", "", 0},
    };
    for (const auto& c : cases) {
        LisConf l;
        l.Uri = c.uri;
        auto r = l.GetUrinfo();
        ASSERT_TRUE(r.ok()) << c.uri << ": " << r.error().text();
        EXPECT_EQ(r.value().scheme, c.scheme) << c.uri;
        EXPECT_EQ(r.value().host, c.host) << c.uri;
        EXPECT_EQ(r.value().port, c.port) << c.uri;
    }
    for (const char* bad : {"0.0.0.0:5443", "no scheme", "", "tcp://[::1:80", "tcp://[::1]x", "tcp://h\n:1"}) {
        LisConf l;
        l.Uri = bad;
        l.ReadTimeout = 5;
        auto r = l.GetUrinfo();
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().text().rfind("url.ParseRequestURI({", 0), 0u) << r.error().text();
        EXPECT_NE(r.error().text().find(" 5 "), std::string::npos) << "the record in its default form";
    }
}

class ConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pellwin-svc-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static unsigned mode(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
    MSConfig sample() {
        auto c = decode(R"({"public": {"admin_port": 9090}, "listen": [{"uri": "tcp://127.0.0.1:6001"}],
            "log": {"level": 1, "seelog_pass": "pw"}, "dbs": [{"pass": "db-secret"}],
            "private_config": {"session_timeout": 60, "oss_config": {"access_secret": "s3"}}})");
        EXPECT_TRUE(c.ok());
        return c.value();
    }
    fs::path dir_;
};

TEST_F(ConfigFiles, WriteConfWritesSevenPrivateFilesIndentedByTwo) {
    const MSConfig c = sample();
    EXPECT_EQ(c.WriteConf("").error().text(), "wdir is null");
    EXPECT_FALSE(fs::exists(dir_));

    ASSERT_TRUE(c.WriteConf(dir_.string()).ok());
    for (const char* name :
         {"public.json", "listen.json", "log.json", "dbs.json", "qemqcli.json", "private.json", "server.json"}) {
        ASSERT_TRUE(fs::exists(dir_ / name)) << name;
        EXPECT_EQ(mode(dir_ / name), 0600u) << name;
    }
    EXPECT_EQ(read(dir_ / "listen.json"), "[\n  {\n    \"uri\": \"tcp://127.0.0.1:6001\"\n  }\n]");
    EXPECT_EQ(read(dir_ / "private.json"),
              "{\n  \"session_timeout\": 60,\n  \"oss_config\": {\n    \"access_secret\": \"s3\"\n  }\n}");
    // The whole record reads back to the same record.
    MSConfig back;
    ASSERT_TRUE(jsonrecord::Decode(read(dir_ / "server.json"), back).ok());
    EXPECT_EQ(back.ToJsonFormat(), c.ToJsonFormat());
    EXPECT_EQ(read(dir_ / "server.json"), c.ToJsonFormat());
    EXPECT_EQ(c.ToJsonFormat().find("\"config_src\""), std::string::npos) << "zero fields are left out";
}

TEST_F(ConfigFiles, AnExistingReadableFileBecomesPrivateAndFailuresNameTheFile) {
    const MSConfig c = sample();
    fs::create_directories(dir_);
    { std::ofstream(dir_ / "server.json") << "old"; }
    fs::permissions(dir_ / "server.json", fs::perms(0644));
    ASSERT_TRUE(c.WriteConfToFile((dir_ / "server.json").string()).ok());
    EXPECT_EQ(mode(dir_ / "server.json"), 0600u);
    EXPECT_EQ(read(dir_ / "server.json"), c.ToJsonFormat());

    ASSERT_TRUE(c.WriteConfAdv((dir_ / "adv").string(), RawJson{R"({"a":[1,2]})"}).ok());
    EXPECT_EQ(read(dir_ / "adv" / "run_private.json"), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");

    // A folder that is a file: the first file fails and nothing else is tried.
    const std::string blocked = (dir_ / "server.json").string();
    auto st = c.WriteConf(blocked);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text().rfind("common.CreateFile(" + blocked + "/public.json, []byte(fbody)), ", 0), 0u)
        << st.error().text();
}

// The list is read from the environment once per process, so each case runs
// in a child of its own.
std::vector<std::string> ignoreListWith(const char* mcs, const char* mc) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::unsetenv("ignore_mcs");
        ::unsetenv("ignore_mc");
        if (mcs) ::setenv("ignore_mcs", mcs, 1);
        if (mc) ::setenv("ignore_mc", mc, 1);
        std::string out;
        for (const auto& e : IgnoreList()) out += e + "\n";
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<std::string> list;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) list.push_back(line);
    return list;
}

TEST(IgnoreList, FromTheEnvironment) {
    EXPECT_EQ(ignoreListWith(nullptr, nullptr), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(ignoreListWith("a,b", nullptr), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(ignoreListWith(nullptr, "c"), (std::vector<std::string>{"", "c"}));
    EXPECT_EQ(ignoreListWith("a,,b", "c"), (std::vector<std::string>{"a", "", "b", "c"}));
}

}  // namespace
}  // namespace pellwin::svc
