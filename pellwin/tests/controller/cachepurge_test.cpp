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

TEST_F(Purge, TheAgeLimitIsStrictAndGoesFileByFile) {
    File(root / "exactly.mp4", kLimit);
    File(root / "older.mp4", kLimit + 1);
    File(root / "older.mp4_info", kLimit + 1);
    // An old day folder with a new file: only its old files go, the folder stays.
    fs::create_directories(root / "20250101" / "cam");
    File(root / "20250101" / "cam" / "cam_1.qorv", kLimit + 1);
    File(root / "20250101" / "cam" / "cam_2.mp4", 10);
    Age(root / "20250101" / "cam", kLimit + 100);
    Age(root / "20250101", kLimit + 100);
    // A folder that only old files filled goes with them.
    fs::create_directories(root / "D-cam" / "2025-1-5");
    File(root / "D-cam" / "2025-1-5" / "1736000000.qorv", kLimit + 5);
    File(root / "D-cam" / "2025-1-5" / "1736000000.jpg", kLimit + 5);
    Age(root / "D-cam" / "2025-1-5", 10);
    Age(root, 10);
    Run();
    EXPECT_TRUE(fs::exists(root / "exactly.mp4"));
    EXPECT_FALSE(fs::exists(root / "older.mp4"));
    EXPECT_FALSE(fs::exists(root / "older.mp4_info"));
    EXPECT_FALSE(fs::exists(root / "20250101" / "cam" / "cam_1.qorv"));
    EXPECT_TRUE(fs::exists(root / "20250101" / "cam" / "cam_2.mp4"));
    EXPECT_FALSE(fs::exists(root / "D-cam"));
    EXPECT_EQ(reported, (std::set<std::string>{"older.mp4", "older.mp4_info", "20250101/cam/cam_1.qorv",
                                               "D-cam/2025-1-5/1736000000.jpg", "D-cam/2025-1-5/1736000000.qorv"}));
}

// A cache folder set to a folder that holds other files as well.
TEST_F(Purge, OnlyTheCachesOwnOldFilesGoTheFolderStays) {
    File(root / "old.qorv", kLimit + 1);
    fs::create_directories(root / "20250101" / "cam");
    File(root / "20250101" / "cam" / "cam_7.mp4", kLimit + 1);
    File(root / "20250101" / "cam" / "notes.txt", kLimit + 1);  // foreign, inside a cache folder
    File(root / "report.odt", kLimit + 100);
    File(root / "video", kLimit + 100);
    fs::create_directories(root / "holiday" / "day1");
    File(root / "holiday" / "day1" / "beach.mp4", kLimit + 100);
    File(root / "holiday" / "photo.jpg", kLimit + 100);
    Age(root / "holiday" / "day1", kLimit + 100);
    Age(root / "holiday", kLimit + 100);
    fs::create_directories(root / "empty-foreign");
    Age(root / "empty-foreign", kLimit + 100);
    Age(root, kLimit + 100);
    Run();
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_FALSE(fs::exists(root / "old.qorv"));
    EXPECT_FALSE(fs::exists(root / "20250101" / "cam" / "cam_7.mp4"));
    for (const char* kept : {"20250101/cam/notes.txt", "report.odt", "video", "holiday/day1/beach.mp4",
                             "holiday/photo.jpg", "empty-foreign"})
        EXPECT_TRUE(fs::exists(root / kept)) << kept;
    EXPECT_EQ(reported, (std::set<std::string>{"old.qorv", "20250101/cam/cam_7.mp4"}));
}

TEST_F(Purge, LinksStayAndAreNeverFollowed) {
    File(outside / "kept.mp4", kLimit + 100);
    Age(outside, kLimit + 100);
    fs::create_symlink(outside, root / "20250101");
    fs::create_symlink(outside / "kept.mp4", root / "to-file.mp4");
    Age(root / "20250101", kLimit + 1);
    Age(root / "to-file.mp4", kLimit + 1);
    Age(root, 10);
    Run();
    EXPECT_TRUE(fs::is_symlink(root / "20250101"));
    EXPECT_TRUE(fs::is_symlink(root / "to-file.mp4"));
    EXPECT_TRUE(fs::exists(outside / "kept.mp4"));
    EXPECT_TRUE(reported.empty());
}

TEST_F(Purge, AMissingFolderOrALinkAsTheFolderIsNoError) {
    File(outside / "old.mp4", kLimit + 100);
    fs::remove_all(root);
    Run();
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(fs::exists(root));
    fs::create_symlink(outside, root);
    Run();
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(fs::exists(outside / "old.mp4"));
}

TEST(CacheNames, TheCachesOwnForms) {
    struct Case {
        const char* name;
        bool file, folder;
    };
    const Case cases[] = {
        {"cam_12.qorv", true, false}, {"cam_12.mp4", true, false},     {"cam_12.mp4_info", true, false},
        {"1736000000.jpg", true, false}, {".mp4", false, false},       {"notes.txt", false, false},
        {"clip.MP4", false, false},   {"mp4", false, false},           {"20250101", false, true},
        {"2025010", false, false},    {"2025010x", false, false},      {"D-cam", false, true},
        {"D-", false, false},         {"mjpeg", false, true},          {"holiday", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCacheFileName(c.name), c.file) << c.name;
        EXPECT_EQ(IsCacheFolderName(c.name), c.folder) << c.name;
    }
}

}  // namespace
}  // namespace pellwin::common
