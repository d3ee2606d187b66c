#include "util/util.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "baselib/common/format.h"

namespace pellwin::util {
namespace {

namespace fs = std::filesystem;

std::string evpMd5(const std::string& s) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    return HexEncode(std::string_view(reinterpret_cast<const char*>(d), n));
}

class UtilFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pellwin-util-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(UtilFiles, CreateDirOnlyCountsForwardSlashes) {
    std::string cwd = fs::current_path();
    fs::current_path(dir);
    EXPECT_TRUE(CreateDir("noslash.txt").ok());
    EXPECT_TRUE(CreateDir("a\\b.txt").ok());  // no '/': no directory part
    EXPECT_TRUE(fs::is_empty(dir));
    fs::current_path(cwd);
    ASSERT_TRUE(CreateDir(dir + "/x/y/z.txt").ok());
    EXPECT_TRUE(fs::is_directory(dir + "/x/y"));
    EXPECT_FALSE(fs::exists(dir + "/x/y/z.txt"));
}

TEST_F(UtilFiles, ModesFollowTheUmask) {
    mode_t old = ::umask(022);
    ASSERT_TRUE(WriteFile(dir + "/d/f.txt", ToBytes("hi")).ok());
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/d").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((dir + "/d/f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ::umask(old);
}

TEST_F(UtilFiles, WriteReadRemove) {
    std::string p = dir + "/w/file";
    EXPECT_FALSE(FileExists(p));
    ASSERT_TRUE(CreateFile(p, ToBytes("abc")).ok());
    EXPECT_TRUE(FileExists(p));
    EXPECT_EQ(ToString(ReadFile(p).value()), "abc");
    ASSERT_TRUE(WriteFile(p, ToBytes("z")).ok());
    EXPECT_EQ(ToString(ReadFile(p).value()), "z");
    EXPECT_TRUE(FileRemove(p).ok());
    EXPECT_FALSE(FileExists(p));
    EXPECT_TRUE(FileRemove(p).ok());  // absent: nothing to do
    EXPECT_FALSE(ReadFile(p).ok());
    ASSERT_TRUE(CreateFile(dir + "/blocker", {}).ok());
    // A plain file where the folder belongs: the folder step fails, and
    // the file is left as it was.
    auto st = CreateFile(dir + "/blocker/x", ToBytes("1"));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text().rfind("CreateDir(), mkdir ", 0), 0u) << st.error().text();
    EXPECT_FALSE(CreateDir(dir + "/blocker/x").ok());
    EXPECT_FALSE(WriteFile(dir + "/blocker/x", ToBytes("1")).ok());
    EXPECT_TRUE(fs::is_regular_file(dir + "/blocker"));
    EXPECT_EQ(fs::file_size(dir + "/blocker"), 0u);
    // A link to a folder stands for the folder.
    fs::create_directories(dir + "/real");
    fs::create_directory_symlink(dir + "/real", dir + "/via");
    EXPECT_TRUE(CreateDir(dir + "/via/x").ok());
    // The existence test of the folder part fails otherwise than "absent".
    auto deeper = CreateFile(dir + "/blocker/sub/x", ToBytes("1"));
    ASSERT_FALSE(deeper.ok());
    EXPECT_EQ(deeper.error().text().rfind("CreateDir(), stat ", 0), 0u) << deeper.error().text();
}

TEST(Util, DigestsAndIds) {
    EXPECT_EQ(MD5(ToBytes("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Encode(ToBytes("abc")), MD5(ToBytes("abc")));
    std::set<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        std::string id = GetUUID();
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(id[12], '4');  // version 4
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100u);
}

TEST(Util, GenLslatSignkeyChecksByRecomputing) {
    std::set<std::string> tokens;
    for (int i = 0; i < 200; ++i) {
        std::string t = GenLslatSignkey("did-1", "lslat-x");
        ASSERT_EQ(t.size(), 36u);
        ASSERT_EQ(t.substr(0, 2), "$L");
        ASSERT_EQ(t[3], '$');
        int n = t[2] - '0';
        ASSERT_TRUE(n >= 0 && n <= 9);
        EXPECT_EQ(t.substr(4), evpMd5("did-1-lslat-x-" + std::to_string(n)));
        tokens.insert(t);
    }
    EXPECT_LE(tokens.size(), 10u);
    EXPECT_GE(tokens.size(), 5u);
}

TEST(Util, TimeFileMgrCleansThePath) {
    struct Row {
        const char* in;
        const char* want;
    } rows[] = {
        {"C:\\rec\\\\cam", "C:/rec/cam"}, {"/a/./b/../c/", "/a/c"}, {"a//b", "a/b"}, {"", "."}, {"../x", "../x"},
        {"/..", "/"},
    };
    for (const auto& r : rows) EXPECT_EQ(NewTimeFileMgr(r.in).SavePath, r.want) << r.in;
    auto m = NewTimeFileMgr("/rec");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(m.DayFolder(86400 * 365), "/rec/19710101");
    ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace pellwin::util
