// The exit code a program's run ends with, seen from outside: the program
// runs itself with a filter on its subject cases (disabled in the normal run).
#include "testsupport/skip_exit_code.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

TEST(DISABLED_Subject, Passes) { SUCCEED(); }
TEST(DISABLED_Subject, Skips) { GTEST_SKIP() << "skipped on purpose"; }
TEST(DISABLED_Subject, Fails) { ADD_FAILURE() << "failed on purpose"; }

int exitCodeOfRun(const std::string& filter) {
    const std::string command = "/proc/" + std::to_string(getpid()) +
                                "/exe --gtest_also_run_disabled_tests --gtest_filter='" + filter + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SkipExitCode, TellsASkipFromAPassAndNeverHidesAFailure) {
    struct Case {
        const char* filter;
        int exitCode;
    };
    const Case cases[] = {
        {"DISABLED_Subject.Passes", 0},
        {"DISABLED_Subject.Skips", ostrel::testsupport::kSkipExitCode},
        {"DISABLED_Subject.Passes:DISABLED_Subject.Skips", ostrel::testsupport::kSkipExitCode},
        {"DISABLED_Subject.Skips:DISABLED_Subject.Fails", 1},
        {"DISABLED_Subject.Fails", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(exitCodeOfRun(c.filter), c.exitCode) << c.filter;
}

} // namespace
