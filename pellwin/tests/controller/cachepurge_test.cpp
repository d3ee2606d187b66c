// The purge by age on a real folder tree whose times are set with
// utimensat against a fixed purge time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "baselib/common/cachepurge.h"
#include "support/aged_files.h"

namespace pellwin::common {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kNow = 1760000000;
constexpr int64_t kLimit = 2592000;

void Age(const fs::path& p, int64_t ageSec) { testsupport::SetAge(p, kNow, ageSec); }

void File(const fs::path& p, int64_t ageSec) { testsupport::WriteAged(p, "x", kNow, ageSec); }

struct Purge : ::testing::Test {
    fs::path root, outside;
    std::set<std::string> reported;
    void SetUp() override {
        const auto base = fs::temp_directory_path() / ("purge-" + std::to_string(::getpid()));
        fs::remove_all(base);
        root = base / "cache";
        outside = base / "outside";
        fs::create_directories(root);
        fs::create_directories(outside);
    }
    void TearDown() override { fs::remove_all(root.parent_path()); }
    void Run() {
        PurgeOlderThan(root.string(), kLimit, kNow, [&](const PurgeOutcome& o) {
            EXPECT_TRUE(o.error.empty()) << o.path << ": " << o.error;
            reported.insert(fs::path(o.path).lexically_relative(root).string());
        });
    }
};

TEST_F(Purge, TheAgeLimitIsStrictAndOldFoldersGoWhole) {
    File(root / "exactly", kLimit);
    File(root / "older", kLimit + 1);
    fs::create_directories(root / "old" / "inner");
    File(root / "old" / "new-file", 10);
    File(root / "old" / "inner" / "new-too", 10);
    Age(root / "old" / "inner", 10);
    Age(root / "old", kLimit + 100);
    fs::create_directories(root / "young");
    File(root / "young" / "stale", kLimit + 5);
    Age(root / "young", 10);
    Age(root, 10);
    Run();
    EXPECT_TRUE(fs::exists(root / "exactly"));
    EXPECT_FALSE(fs::exists(root / "older"));
    EXPECT_FALSE(fs::exists(root / "old"));
    EXPECT_TRUE(fs::exists(root / "young"));
    EXPECT_FALSE(fs::exists(root / "young" / "stale"));
    EXPECT_EQ(reported, (std::set<std::string>{"older", "old", "young/stale"}));
}

TEST_F(Purge, ALinkOutOfTheFolderIsRemovedAsALinkOnly) {
    File(outside / "kept", kLimit + 100);
    Age(outside, kLimit + 100);
    fs::create_symlink(outside, root / "to-outside");
    fs::create_symlink(outside / "kept", root / "to-file");
    Age(root / "to-outside", kLimit + 1);
    Age(root / "to-file", 10);
    Age(root, 10);
    Run();
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "to-outside")));
    EXPECT_TRUE(fs::is_symlink(root / "to-file"));
    EXPECT_TRUE(fs::exists(outside / "kept"));
    EXPECT_EQ(reported, (std::set<std::string>{"to-outside"}));
}

TEST_F(Purge, AMissingFolderIsNoError) {
    fs::remove_all(root);
    Run();
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(Purge, AnOldCacheFolderGoesWithAllItHolds) {
    File(root / "new", 1);
    Age(root, kLimit + 1);
    Run();
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(reported, (std::set<std::string>{"."}));
}

}  // namespace
}  // namespace pellwin::common
