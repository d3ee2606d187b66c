// The cloud-file cleaner on real folders with set times, its clock moved by
// hand: a purge at once, then a line and a purge per tick, both folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/app/cacheclean.h"
#include "support/log_capture.h"
#include "support/manual_idle_clock.h"

namespace pellwin::app {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kNow = 1764838800;

void Age(const fs::path& p, int64_t ageSec) {
    timespec t[2];
    t[0].tv_sec = t[1].tv_sec = kNow - ageSec;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << p;
}

void File(const fs::path& p, int64_t ageSec) {
    std::ofstream(p) << "x";
    Age(p, ageSec);
}

struct Cleaner : ::testing::Test {
    fs::path base, clean, down, outside;
    void SetUp() override {
        char t[] = "/tmp/pellwin_clean_XXXXXX";
        ASSERT_NE(::mkdtemp(t), nullptr);
        base = t;
        clean = base / "clean";
        down = base / "down";
        outside = base / "outside";
        for (const auto& d : {clean, down, outside}) fs::create_directories(d);
    }
    void TearDown() override { fs::remove_all(base); }
};

TEST_F(Cleaner, FoldersWithoutRepeatsOrBlanks) {
    auto clock = std::make_shared<testsupport::ManualIdleClock>(kNow);
    CloudFileCleaner c({clean.string(), "", down.string(), clean.string()}, clock);
    EXPECT_EQ(c.Folders(), (std::vector<std::string>{clean.string(), down.string()}));
}

TEST_F(Cleaner, PurgesBothFoldersAtOnceThenAfterEachTickLine) {
    File(clean / "old.qorv", kCloudFileMaxAgeSec + 1);
    File(clean / "limit.qorv", kCloudFileMaxAgeSec);
    File(down / "old.mp4", kCloudFileMaxAgeSec + 1);
    File(down / "soon.mp4", kCloudFileMaxAgeSec - 3599);
    File(outside / "target", kCloudFileMaxAgeSec + 10);
    ASSERT_EQ(::symlink((outside / "target").c_str(), (clean / "link").c_str()), 0);
    Age(clean / "link", kCloudFileMaxAgeSec + 10);
    Age(clean, 0);
    Age(down, 0);

    testsupport::LogCapture logs;
    auto clock = std::make_shared<testsupport::ManualIdleClock>(kNow);
    CloudFileCleaner cleaner({clean.string(), down.string()}, clock);
    cleaner.Start();
    EXPECT_EQ(clock->WaitSleeping(), std::chrono::milliseconds(3600 * 1000));

    EXPECT_FALSE(fs::exists(clean / "old.qorv"));
    EXPECT_TRUE(fs::exists(clean / "limit.qorv")) << "exactly at the limit stays";
    EXPECT_FALSE(fs::exists(down / "old.mp4")) << "the download folder is purged too";
    EXPECT_TRUE(fs::exists(down / "soon.mp4"));
    EXPECT_TRUE(fs::is_symlink(clean / "link")) << "a link is not the cache's own"; 
    EXPECT_TRUE(fs::exists(outside / "target")) << "never followed out";
    EXPECT_TRUE(logs.Has("ClearCache, path: [" + (down / "old.mp4").string() + "], OK.", "debug"));
    EXPECT_FALSE(logs.Has("开始清理临时云存文件")) << "the first purge comes before any tick";

    clock->Advance(3600);
    EXPECT_FALSE(fs::exists(down / "soon.mp4")) << "one period later it is old";
    EXPECT_FALSE(fs::exists(clean / "limit.qorv"));
    const auto lines = logs.Lines();
    size_t tick = lines.size(), purge = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].msg == "开始清理临时云存文件: " + LocalTimeText(kNow + 3600)) tick = i;
        if (lines[i].msg.find("soon.mp4], OK.") != std::string::npos) purge = i;
    }
    ASSERT_LT(tick, lines.size());
    EXPECT_EQ(lines[tick].level, "debug");
    EXPECT_LT(tick, purge) << "the tick's line comes before its purge";
    cleaner.Stop();
}

TEST_F(Cleaner, MissingFoldersGiveNoLines) {
    testsupport::LogCapture logs;
    auto clock = std::make_shared<testsupport::ManualIdleClock>(kNow);
    CloudFileCleaner cleaner({(base / "none").string(), (base / "also-none").string()}, clock);
    cleaner.clearCache();
    EXPECT_TRUE(logs.Lines().empty());
}

TEST(CleanerTime, TheTickInLocalTime) {
    const char* saved = std::getenv("TZ");
    const std::string keep = saved ? saved : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(LocalTimeText(kNow), "2025-12-04 09:00:00");
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    // Only where the zone database knows the zone.
    if (LocalTimeText(0) == "1970-01-01 08:00:00") {
        EXPECT_EQ(LocalTimeText(kNow), "2025-12-04 17:00:00");
    }
    if (saved) ::setenv("TZ", keep.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace pellwin::app
