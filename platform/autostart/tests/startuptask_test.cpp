// The start-at-logon entry in a temporary configuration folder: where it
// lies, what it holds, its removal, and folders that cannot take it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ostrel/desktopexec.h"
#include "ostrel/startuptask.h"

namespace {

namespace fs = std::filesystem;
using ostrel::autostart::StartupTask;

// A file that cannot be opened gives an empty string and no failure of its own, so a missing entry
// shows up in the checks on the content.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a fresh folder and points both environment variables into it, so the entry is
// never looked for in the real user's configuration. The folders below base are not made here;
// create has to make them.
class StartupTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/startuptask-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("HOME", (base + "/home").c_str(), 1);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    std::string base;
};

TEST_F(StartupTaskTest, CreateWritesTheEntryAndRemoveTakesItAway)
{
    StartupTask task("Ostrel");
    const std::string entry = base + "/config/autostart/Ostrel_StartupTask.desktop";
    EXPECT_EQ(task.entryPath(), entry);
    EXPECT_FALSE(task.exists());

    const std::string program = "/opt/my apps/Ostrel";
    ASSERT_TRUE(task.create(program)) << task.error();
    EXPECT_TRUE(task.exists());
    const std::string text = readFile(entry);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    const size_t exec = text.find("\nExec=");
    ASSERT_NE(exec, std::string::npos);
    // "\nExec=" is six characters long, so the value starts at exec + 6 and runs up to the next
    // newline.
    const size_t from = exec + 6;
    std::vector<std::string> args;
    ASSERT_TRUE(ostrel::autostart::parseExecValue(text.substr(from, text.find('\n', from) - from), args));
    EXPECT_EQ(args, std::vector<std::string>{program});
    // No side file with this suffix may stay beside the finished entry.
    EXPECT_FALSE(fs::exists(entry + ".new"));

    // A second create replaces the entry whole.
    ASSERT_TRUE(task.create("/opt/other/Ostrel"));
    EXPECT_NE(readFile(entry).find("Exec=\"/opt/other/Ostrel\"\n"), std::string::npos);

    ASSERT_TRUE(task.remove());
    EXPECT_FALSE(task.exists());
    EXPECT_TRUE(task.remove());  // nothing left to remove is no failure
}

TEST_F(StartupTaskTest, ConfigurationFolderFallsBackToHome)
{
    StartupTask task("Ostrel");
    // An empty or relative value counts as if the variable were unset. The same task object is
    // asked after each change, so the path has to follow the environment at the time of the call,
    // not that of construction.
    for (const char *unusable : {"", "relative/config"}) {
        setenv("XDG_CONFIG_HOME", unusable, 1);
        EXPECT_EQ(task.entryPath(), base + "/home/.config/autostart/Ostrel_StartupTask.desktop") << unusable;
    }
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(task.create("/opt/Ostrel")) << task.error();
    EXPECT_TRUE(fs::is_regular_file(base + "/home/.config/autostart/Ostrel_StartupTask.desktop"));

    // With both variables gone no folder can be derived: the path is empty, exists is false, and
    // create has to fail with a reason.
    unsetenv("HOME");
    EXPECT_EQ(task.entryPath(), "");
    EXPECT_FALSE(task.exists());
    EXPECT_FALSE(task.create("/opt/Ostrel"));
    EXPECT_FALSE(task.error().empty());
}

TEST_F(StartupTaskTest, AFolderThatCannotBeWrittenFailsCleanly)
{
    // A plain file where the autostart folder belongs: no folder can be made
    // there, whoever runs the test.
    fs::create_directories(base + "/config");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // create runs.
    std::ofstream(base + "/config/autostart") << "in the way";
    StartupTask task("Ostrel");
    EXPECT_FALSE(task.create("/opt/Ostrel"));
    EXPECT_NE(task.error().find("autostart"), std::string::npos) << task.error();
    EXPECT_FALSE(task.exists());
    // The file in the way must survive the failed attempt unchanged.
    EXPECT_EQ(readFile(base + "/config/autostart"), "in the way");
}

}  // namespace
