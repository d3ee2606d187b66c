/*
 * Checks the dump file names against fixed times, and a real crash from start to finish. For the
 * crash, a forked child installs the handler and dies by a signal, while the parent checks how it
 * died and reads the file left in the shared temporary folder. Running the crash in a child also
 * keeps the handlers out of the test process.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crashdump/crashdump.h"

namespace {

// Empty when the folder cannot be made; the caller asserts on that before using it.
std::string makeTempFolder()
{
    char pattern[] = "/tmp/crashdump_test_XXXXXX";
    const char *made = ::mkdtemp(pattern);
    return made ? std::string(made) : std::string();
}

// A folder that does not exist gives an empty list, so a crash without a dump fails on the count.
std::vector<std::string> dumpFiles(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dmp") == 0) {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The volatile store and noinline keep the compiler from dropping the write, and the attribute
// stops the undefined-behaviour sanitizer from reporting it before the SIGSEGV.
__attribute__((no_sanitize("undefined"), noinline)) void writeThroughNull()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

// Runs only in the death test's child. Exit codes 3 (install refused) and 4 (the crash did not
// kill) are normal exits, so neither can pass for a death by signal.
void crashWith(const std::string &folder, int signal)
{
    if (!crashdump::install(folder.c_str())) {
        std::_Exit(3);
    }
    if (signal == SIGSEGV) {
        writeThroughNull();
    } else {
        std::abort();
    }
    std::_Exit(4);
}

}  // namespace

TEST(CrashDumpName, LocalTimeGivesTheFileName)
{
    struct Case {
        std::time_t when;
        long offset;
        const char *name;
    };
    // The cases cover offsets that change the hour or step back a day, a leap day in a century
    // year, and a local time before 1970.
    const Case cases[] = {
        {1741064767, 0, "2025-03-04-05-06-07.dmp"},      // 2025-03-04 05:06:07 UTC
        {1741064767, 3600, "2025-03-04-06-06-07.dmp"},   // one hour east
        {1741064767, -6 * 3600, "2025-03-03-23-06-07.dmp"},
        {951782400, 0, "2000-02-29-00-00-00.dmp"},       // leap day
        {0, -1, "1969-12-31-23-59-59.dmp"},
    };
    for (const Case &c : cases) {
        char name[crashdump::kNameSize];
        crashdump::fileName(c.when, c.offset, name);
        EXPECT_STREQ(name, c.name) << c.when << " " << c.offset;
    }
}

// The death test forks in place (the default style), so the child writes
// into the folder made here.
TEST(CrashDumpDeathTest, FatalSignalWritesADumpAndKillsBySignal)
{
    for (int signal : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(signal);
        const std::string folder = makeTempFolder();
        ASSERT_FALSE(folder.empty());
        // Deliberately not created here, so the handler has to make the folder itself.
        const std::string crashdir = folder + "/crashdir";
        EXPECT_EXIT(crashWith(crashdir, signal), testing::KilledBySignal(signal), "");

        const std::vector<std::string> dumps = dumpFiles(crashdir);
        ASSERT_EQ(dumps.size(), 1u);
        // The 24 bytes of kNameSize include the terminating zero, which leaves 23 characters.
        EXPECT_EQ(dumps.front().size(), crashdump::kNameSize - 1);
        const std::string text = readAll(crashdir + "/" + dumps.front());
        EXPECT_EQ(text.rfind("generate crash dmp\n", 0), 0u) << text.substr(0, 200);
        EXPECT_NE(text.find("signal " + std::to_string(signal) + "\n"), std::string::npos);
        EXPECT_NE(text.find("\naddress 0x"), std::string::npos);
        EXPECT_NE(text.find("\nmaps\n"), std::string::npos);
        EXPECT_NE(text.find("[stack]"), std::string::npos);  // a line of the memory map
    }
}

TEST(CrashDumpInstall, RefusesAFolderThatDoesNotFit)
{
    EXPECT_FALSE(crashdump::install(nullptr));
    // Longer than the folder buffer. Both refusals come before anything is stored or any handler
    // is set.
    const std::string tooLong(5000, 'a');
    EXPECT_FALSE(crashdump::install(tooLong.c_str()));
}
