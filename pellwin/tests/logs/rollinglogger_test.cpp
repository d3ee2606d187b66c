/*
 * Runs the rotating log file in a temporary folder with a clock the tests set themselves, so
 * backup names and ages can be predicted. When a file is full or Rotate is called, agent.log is
 * moved to a name holding the local date, the hour and an index, and a new file takes its place.
 * Opening the file also asks for a retention pass that deletes old backups by age or by count;
 * WaitRetention has to come before the folder is listed. The time zone is process-wide and must be
 * set before any local time is computed.
 */
#include "logs/rollinglogger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace pellwin::logs {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using SysTime = std::chrono::system_clock::time_point;

// Local wall time in the zone in force -> time point.
SysTime localTime(int y, int mo, int d, int h, int mi = 0) {
    // struct tm counts years from 1900 and months from 0, so December 2025 is stored as 125 and
    // 11.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    // A negative value leaves it to mktime to find out whether daylight saving time applies.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(::mktime(&tm));
}

// Gives each test its own folder and clock. The loggers read the clock through the fixture, so
// they must not outlive it.
class Rolling : public ::testing::Test {
protected:
    void SetUp() override {
        // Far from UTC, so reading local names as UTC would be off by 14 hours.
        ::setenv("TZ", "Pacific/Kiritimati", 1);
        ::tzset();
        char tmpl[] = "/tmp/pellwin-roll-XXXXXX";
        dir = ::mkdtemp(tmpl);
        // Comes after tzset, because localTime reads the zone in force.
        now = localTime(2025, 12, 11, 20, 15);
    }
    void TearDown() override {
        fs::remove_all(dir);
        ::unsetenv("TZ");
        ::tzset();
    }
    // Sets up a logger on the same path each time, so making a second one acts as a restart. A
    // count or age of 0 means no limit of that kind.
    std::unique_ptr<Logger> make(int maxSize, int maxBackups = 0, int maxAge = 0) {
        auto l = std::make_unique<Logger>();
        l->Filename = dir + "/logs/agent.log";
        l->MaxSize = maxSize;
        l->MaxBackups = maxBackups;
        l->MaxAge = maxAge;
        // Reads the member at each call, so changing now moves time for loggers that already
        // exist.
        l->Now = [this] { return now; };
        return l;
    }
    static Result<size_t> write(Logger& l, size_t n, char c = 'x') {
        std::string s(n, c);
        return l.Write(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir + "/logs")) out.insert(e.path().filename().string());
        return out;
    }
    static uintmax_t size(const std::string& p) { return fs::file_size(p); }
    // Creates the folder as well, since files are often planted before a logger has opened
    // anything.
    void touch(const std::string& name, const std::string& text = "old\n") {
        fs::create_directories(dir + "/logs");
        std::ofstream(dir + "/logs/" + name) << text;
    }

    std::string dir;
    SysTime now;
};

TEST_F(Rolling, SizeLimitAndRotation) {
    // A size of 0 stands for the default of 100 MiB, 100 x 1,048,576 bytes.
    EXPECT_EQ(make(0)->maxBytes(), 104857600);
    auto l = make(2);
    ASSERT_TRUE(write(*l, 2097100).ok());
    ASSERT_TRUE(write(*l, 100).ok());  // 2,097,200 > 2,097,152: a new file
    std::string backup = "agent.log-20251211-20-000001";
    EXPECT_EQ(names(), (std::set<std::string>{"agent.log", backup}));
    // The file is moved before the write that would overflow it, so a write is never split: the
    // backup holds the first one and the new file the second.
    EXPECT_EQ(size(dir + "/logs/" + backup), 2097100u);
    EXPECT_EQ(size(dir + "/logs/agent.log"), 100u);

    // One byte over the limit can fit in no file, so the write is refused with both sizes in the
    // message.
    auto over = write(*l, 2097153);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().text(), "write length 2097153 exceeds maximum file size 2097152");
}

TEST_F(Rolling, ExactLimitRotatesOnlyAtOpen) {
    {
        auto l = make(2);
        ASSERT_TRUE(write(*l, 2097052).ok());
        ASSERT_TRUE(write(*l, 100).ok());  // exactly the limit while writing: no rotation
        EXPECT_EQ(names().size(), 1u);
        ASSERT_TRUE(l->Close().ok());
    }
    // On opening, a file that would reach the limit is moved, while during writing it has to pass
    // it. The full file is therefore moved even by an empty write.
    auto reopened = make(2);
    ASSERT_TRUE(write(*reopened, 0).ok());  // 2,097,152 + 0 reaches the limit on opening
    EXPECT_EQ(names().size(), 2u);
    EXPECT_EQ(size(dir + "/logs/agent.log"), 0u);
}

TEST_F(Rolling, IndicesPerHourAndRestart) {
    auto l = make(1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(l->Rotate().ok());
    // The first Rotate opens no file to move; count what exists.
    now += hours(1);
    // A running logger starts again at 1 when the hour changes, so this backup is 21-000001 and
    // not 21-000003.
    ASSERT_TRUE(l->Rotate().ok());
    auto n = names();
    EXPECT_TRUE(n.count("agent.log-20251211-20-000001"));
    EXPECT_TRUE(n.count("agent.log-20251211-20-000002"));
    EXPECT_TRUE(n.count("agent.log-20251211-21-000001"));
    l.reset();

    // A restart in the same hour continues after the highest index of the day.
    now -= hours(1);
    fs::remove_all(dir + "/logs");
    touch("agent.log-20251211-20-000005");
    touch("agent.log-20251211-18-000009");
    touch("agent.log-20251210-20-000042");  // another day
    touch("agent.log");
    // The highest index of 11 December is 9, from hour 18, so the next is 10 although hour 20 only
    // got to 5. The 42 belongs to the day before and is ignored.
    auto again = make(1);
    ASSERT_TRUE(again->Rotate().ok());
    EXPECT_TRUE(names().count("agent.log-20251211-20-000010"));
}

TEST_F(Rolling, RetentionByCountAndAgeInLocalTime) {
    // Backups every 12 hours going back 10 days, newest first.
    std::vector<std::string> backups;
    for (int i = 1; i <= 20; ++i) {
        // The backups reach from 12 to 240 hours back, one for each step.
        SysTime t = now - hours(12 * i);
        std::time_t tt = std::chrono::system_clock::to_time_t(t);
        std::tm tm{};
        localtime_r(&tt, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y%m%d-%H", &tm);
        backups.push_back(std::string("agent.log-") + buf + "-000001");
        touch(backups.back());
    }
    // These do not have the form of a backup name, so no pass may delete them.
    touch("agent.log.gz-notabackup");
    touch("other.txt");
    touch("agent.log");
    {
        auto byAge = make(1, 0, 5);
        ASSERT_TRUE(write(*byAge, 1).ok());  // opening asks for a pass
        // Without this the folder could be listed before the pass has finished.
        byAge->WaitRetention();
    }
    auto n = names();
    for (size_t i = 0; i < backups.size(); ++i) {
        // Named for the hour 12 h x (i + 1) back, so 15 minutes older than
        // that; older than 5 days goes.
        bool keep = 12 * (i + 1) < 120;
        // Index 8 is 108 hours back and stays; index 9 is 120 hours and 15 minutes back and goes,
        // which leaves nine.
        EXPECT_EQ(n.count(backups[i]), keep ? 1u : 0u) << backups[i];
    }
    EXPECT_TRUE(n.count("other.txt"));
    EXPECT_TRUE(n.count("agent.log.gz-notabackup"));
    EXPECT_TRUE(n.count("agent.log"));

    {
        // Works on the nine left by the first pass and keeps the newest three. The age of 0 must
        // not delete them.
        auto byCount = make(1, 3, 0);
        ASSERT_TRUE(write(*byCount, 1).ok());
        byCount->WaitRetention();
    }
    n = names();
    for (size_t i = 0; i < backups.size(); ++i) EXPECT_EQ(n.count(backups[i]), i < 3 ? 1u : 0u) << backups[i];
    EXPECT_TRUE(n.count("other.txt"));
    EXPECT_TRUE(n.count("agent.log"));
}

TEST_F(Rolling, NameAndItsCompressedTwinCountOnce) {
    touch("agent.log-20251211-19-000001");
    touch("agent.log-20251211-19-000001.gz");
    touch("agent.log-20251211-18-000001");
    touch("agent.log-20251211-17-000001");
    {
        // With a limit of 2, the plain and .gz names of hour 19 share the first place and hour 18
        // takes the second, so only hour 17 goes.
        auto l = make(1, 2, 0);
        ASSERT_TRUE(write(*l, 1).ok());
        l->WaitRetention();
    }
    auto n = names();
    EXPECT_TRUE(n.count("agent.log-20251211-19-000001"));
    EXPECT_TRUE(n.count("agent.log-20251211-19-000001.gz"));
    EXPECT_TRUE(n.count("agent.log-20251211-18-000001"));
    EXPECT_FALSE(n.count("agent.log-20251211-17-000001"));
}

TEST_F(Rolling, FileAndFolderModes) {
    touch("agent.log");
    ::chmod((dir + "/logs/agent.log").c_str(), 0644);
    auto l = make(1);
    ASSERT_TRUE(write(*l, 10).ok());
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/logs/agent.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // an existing 0644 file is narrowed
    l.reset();

    // The folders do not exist yet, so the logger has to create them, open to the owner only.
    auto fresh = std::make_unique<Logger>();
    fresh->Filename = dir + "/new/deeper/agent.log";
    fresh->Now = [this] { return now; };
    ASSERT_TRUE(write(*fresh, 10).ok());
    ASSERT_EQ(::stat((dir + "/new/deeper").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir + "/new/deeper/agent.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(fresh->Rotate().ok());
    // After the rotation both the backup and the new file are checked, since each must stay
    // private to the owner.
    for (const auto& e : fs::directory_iterator(dir + "/new/deeper")) {
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
    }
}

TEST(BackupName, OnlyWellFormedNames) {
    EXPECT_TRUE(ParseBackupName("agent.log", "agent.log-20251211-20-000003").has_value());
    // The .gz ending is accepted and does not change the parsed index or hour.
    auto b = ParseBackupName("agent.log", "agent.log-20251211-20-000003.gz");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->index, 3);
    EXPECT_EQ(b->hour, 20);
    // Each name breaks one rule, among them month 13, hour 24, a letter among the digits, another
    // base name and a wrong separator.
    for (const char* bad : {"agent.log", "agent.log-2025121a-20-000003", "other.log-20251211-20-000003",
                            "agent.log-20251311-20-000003", "agent.log-20251211-24-000003",
                            "agent.log_20251211-20-000003", "agent.log-20251211-20-00000x", ""})
        EXPECT_FALSE(ParseBackupName("agent.log", bad).has_value()) << bad;
}

}  // namespace
}  // namespace pellwin::logs
