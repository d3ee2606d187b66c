#include "micro/mbase/mbase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "logs/qelog.h"

namespace pellwin::mbase {
namespace {

namespace fs = std::filesystem;

TEST(ShowAppVer, Lines) {
    std::ostringstream a;
    ShowAppVer("v1.2.3", "20251211", "0123456789abcdef0123456789", a);
    std::string s = a.str();
    auto nl = s.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_EQ(s.rfind("Compiler Ver: ", 0), 0u);
    EXPECT_EQ(s.substr(nl + 1), "App Ver: v1.2.3_20251211\ngit Ver: 0123456789abcdef01\n");
    std::ostringstream b;
    ShowAppVer("v2", "", "", b);
    EXPECT_EQ(b.str().substr(b.str().find('\n') + 1), "App Ver: v2\n");
    std::ostringstream c;
    ShowAppVer("v3", "d", "short", c);
    EXPECT_NE(c.str().find("git Ver: short\n"), std::string::npos);
}

TEST(GetLevel, Mapping) {
    EXPECT_EQ(GetLevel(-1).value(), logs::Level::Debug);
    EXPECT_EQ(GetLevel(0).value(), logs::Level::Info);
    EXPECT_EQ(GetLevel(2).value(), logs::Level::Error);
    EXPECT_EQ(GetLevel(5).value(), logs::Level::Fatal);
    EXPECT_EQ(GetLevel(6).error().text(), "not support: 6");
    EXPECT_EQ(GetLevel(-2).error().text(), "not support: -2");
}

TEST(ParseEnvText, Forms) {
    auto r = ParseEnvText("# c\nexport A=1\nB=\"two words\"\nC='x y'\n\nD=plain # note\nE=\nF=\"q\\\"x\"\n");
    ASSERT_TRUE(r.ok()) << r.error().text();
    EnvPairs want{{"A", "1"}, {"B", "two words"}, {"C", "x y"}, {"D", "plain"}, {"E", ""}, {"F", "q\"x"}};
    EXPECT_EQ(r.value(), want);
    struct Row {
        const char* text;
        const char* err;
    } bad[] = {
        {"A=1\nno equals\n", "line 2: no '=' in the line"},
        {"1A=x", "line 1: bad variable name"},
        {"A B=x", "line 1: bad variable name"},
        {"A=\"open", "line 1: bad quoting"},
        {"A=\"x\" y", "line 1: bad quoting"},
    };
    for (const auto& b : bad) EXPECT_EQ(ParseEnvText(b.text).error().text(), b.err) << b.text;
}

class EnvFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pellwin-env-XXXXXX";
        dir = ::mkdtemp(tmpl);
        capture = std::make_shared<logs::CaptureSink>();
        previous = logs::DefaultLog();
        logs::SetDefaultLog(logs::NewLogToSink(capture, logs::Encoding::Json, false));
    }
    void TearDown() override {
        logs::SetDefaultLog(previous);
        fs::remove_all(dir);
        for (const char* k : {"PW_T_A", "PW_T_B", "PW_T_KEEP", "PW_T_G", "PW_T_L", "PW_T_M"}) ::unsetenv(k);
    }
    std::string write(const std::string& name, const std::string& text, mode_t mode = 0600) {
        std::string p = dir + "/" + name;
        std::ofstream(p) << text;
        ::chmod(p.c_str(), mode);
        return p;
    }
    std::string logText() const {
        std::string all;
        for (const auto& l : capture->Lines()) all += l;
        return all;
    }
    std::string dir;
    std::shared_ptr<logs::CaptureSink> capture;
    logs::QELogPtr previous;
};

TEST_F(EnvFiles, AppliedSetKeptMissingIgnored) {
    ::setenv("PW_T_KEEP", "mine", 1);
    std::string p = write("env.conf", "PW_T_A=alpha\nPW_T_KEEP=theirs\nPW_T_B='secret value'\n");
    auto applied = LoadEnvFiles({dir + "/missing.conf", p});
    EXPECT_EQ(applied, (std::vector<std::string>{"PW_T_A", "PW_T_B"}));
    EXPECT_STREQ(std::getenv("PW_T_A"), "alpha");
    EXPECT_STREQ(std::getenv("PW_T_KEEP"), "mine");
    std::string log = logText();
    EXPECT_NE(log.find("PW_T_B"), std::string::npos);
    EXPECT_EQ(log.find("secret value"), std::string::npos);  // values never logged
    EXPECT_EQ(log.find("alpha"), std::string::npos);
}

TEST_F(EnvFiles, UnsafeFilesAreRefused) {
    std::string group = write("group.conf", "PW_T_G=1\n", 0620);
    std::string target = write("target.conf", "PW_T_L=1\n");
    std::string link = dir + "/link.conf";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    std::string malformed = write("bad.conf", "PW_T_M=1\nthis is not a pair\n");
    fs::create_directory(dir + "/adir");
    std::string fifo = dir + "/fifo.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto applied = LoadEnvFiles({group, link, malformed, dir + "/adir", fifo});
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(std::getenv("PW_T_G"), nullptr);
    EXPECT_EQ(std::getenv("PW_T_L"), nullptr);
    EXPECT_EQ(std::getenv("PW_T_M"), nullptr);  // one bad line refuses the whole file
    std::string log = logText();
    EXPECT_NE(log.find("group.conf skipped: writable by group or others"), std::string::npos) << log;
    EXPECT_NE(log.find("link.conf skipped"), std::string::npos);
    EXPECT_NE(log.find("bad.conf refused: line 2"), std::string::npos);
    EXPECT_NE(log.find("adir skipped: not a regular file"), std::string::npos);
    EXPECT_NE(log.find("fifo.conf skipped: not a regular file"), std::string::npos);
}

TEST_F(EnvFiles, ForeignOwnerIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
    std::string p = write("foreign.conf", "PW_T_A=1\n");
    ASSERT_EQ(::chown(p.c_str(), 12345, 12345), 0);
    EXPECT_TRUE(LoadEnvFiles({p}).empty());
    EXPECT_NE(logText().find("owned by another user"), std::string::npos);
}

TEST(EnvFilesDefaults, RemovableMediaIsNotReadUnlessConfigured) {
    auto d = DefaultEnvFiles();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], "/etc/qorviot/env.conf");
    for (const auto& p : d) EXPECT_EQ(p.find("/media"), std::string::npos);
}

}  // namespace
}  // namespace pellwin::mbase
