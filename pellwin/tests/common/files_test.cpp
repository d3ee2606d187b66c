#include "baselib/common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "baselib/common/address.h"
#include "baselib/common/clock.h"

namespace pellwin::common {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pellwin-common-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(TempDir, CreateDirTakesThePartUpToTheLastSeparator) {
    ASSERT_TRUE(CreateDir(dir + "/a/b/c.txt").ok());
    EXPECT_TRUE(IsDir(dir + "/a"));
    EXPECT_TRUE(IsDir(dir + "/a/b"));
    EXPECT_FALSE(fs::exists(dir + "/a/b/c.txt"));
    ASSERT_TRUE(CreateDir(dir + "/bs\\y.txt").ok());  // a backslash is a separator too
    EXPECT_TRUE(IsDir(dir + "/bs\\"));
    EXPECT_TRUE(CreateDir("plain.txt").ok());
    EXPECT_TRUE(CreateDir(dir + "/a/").ok());

    // A file in the way fails with the creation's own error.
    ASSERT_TRUE(CreateFile(dir + "/f", ToBytes("x")).ok());
    auto st = CreateDir(dir + "/f/g/h.txt");
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().text().find("not a directory"), std::string::npos) << st.error().text();
}

TEST_F(TempDir, IsDirDoesNotFollowLinks) {
    ASSERT_TRUE(CreateDir(dir + "/real/x").ok());
    ASSERT_EQ(::symlink((dir + "/real").c_str(), (dir + "/link").c_str()), 0);
    EXPECT_TRUE(IsDir(dir + "/real"));
    EXPECT_FALSE(IsDir(dir + "/link"));
    EXPECT_FALSE(IsDir(dir + "/missing"));
}

TEST_F(TempDir, CreateReadAndLoad) {
    std::string p = dir + "/sub/data.bin";
    Bytes data{1, 2, 3, 0, 255};
    ASSERT_TRUE(CreateFile(p, data).ok());
    EXPECT_EQ(ReadFileToByte(p).value(), data);
    EXPECT_EQ(LoadFileToByte(p).value(), data);
    auto missing = ReadFileToByte(dir + "/none");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text().rfind("os.Open(" + dir + "/none), ", 0), 0u) << missing.error().text();
    ASSERT_TRUE(CreateFile(dir + "/in", {}).ok());
    auto blocked = CreateFile(dir + "/in/x", data);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().text().rfind("CreateDir(), ", 0), 0u) << blocked.error().text();
}

TEST(Address, HostAndPortTexts) {
    EXPECT_EQ(GetIPAddr("192.168.1.2:8080"), "192.168.1.2");
    EXPECT_EQ(GetPort("192.168.1.2:8080"), "8080");
    EXPECT_EQ(GetRemoteIPPort("192.168.1.2:8080"), std::make_pair(std::string("192.168.1.2"), 8080));
    EXPECT_EQ(GetRemoteIPPort("hostonly"), std::make_pair(std::string("hostonly"), 0));
    EXPECT_EQ(GetIPAddr("[::1]:80"), "[");
    EXPECT_EQ(GetRemoteIPPort("1.2.3.4:x").second, 0);
}

TEST(Clock, ReadingsAndConversions) {
    EXPECT_EQ(UnixNanosToMs(1500000000), 1500);
    EXPECT_EQ(UnixNanosToSec(1500000000), 1);
    int64_t ms = GetTimeMs();
    EXPECT_NEAR(static_cast<double>(ms / 1000), static_cast<double>(GetTimeSec()), 1.0);
    EXPECT_EQ(GetUTCTimeSec() / 10, GetTimeSec() / 10);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    auto d = Ts2Ymd(86400 * 365);  // 1971-01-01
    EXPECT_EQ(d.year, 1971);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    EXPECT_EQ(Ts2Ymd(86400 * 365 - 3600).day, 1);  // 07:00 local on the same day
    ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace pellwin::common
