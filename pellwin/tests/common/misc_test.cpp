#include "baselib/common/misc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

namespace pellwin::common {
namespace {

TEST(Round, Table) {
    struct Row {
        double v;
        int places;
        double want;
    } rows[] = {
        {2.5, 0, 3}, {-2.5, 0, -3}, {2.4, 0, 2}, {-2.4, 0, -2}, {1.005, 2, 1.01}, {123.456, -1, 120},
        {123.456, 2, 123.46}, {0.0, 3, 0}, {1e300, 10, 1e300}, {-0.5, 0, -1},
    };
    for (const auto& r : rows) EXPECT_DOUBLE_EQ(Round(r.v, r.places), r.want) << r.v << " " << r.places;
    EXPECT_EQ(Round(1.23456, 400), 1.23456);  // the product is infinite: unchanged
    EXPECT_TRUE(std::isnan(Round(NAN, 2)));
}

TEST(RemoveDuplicatesAndEmptyString, ReordersItsArgument) {
    std::vector<std::string> list{"b", "", "a", "b"};
    auto out = RemoveDuplicatesAndEmptyString(list);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list, (std::vector<std::string>{"", "a", "b", "b"}));
    std::vector<std::string> empty;
    EXPECT_TRUE(RemoveDuplicatesAndEmptyString(empty).empty());
}

std::string helperThatLogs() { return CallStack("pfx"); }

TEST(CallStack, NamesTheCaller) {
    int line = __LINE__ + 1;
    std::string s = CallStack("conn");
    EXPECT_EQ(s, "CallerStack, conn, File: misc_test.cpp, Line: " + std::to_string(line) + " ");
    EXPECT_EQ(CallStack("x", SourceLoc{"", 0}), "");
    EXPECT_NE(helperThatLogs().find("Line: "), std::string::npos);
}

TEST(WaitCtrlC, ReturnsOnSigintAndSigterm) {
    for (int sig : {SIGINT, SIGTERM}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            InstallInterruptHandler();
            char b = 1;
            (void)::write(ready[1], &b, 1);
            WaitCtrlC();
            ::_exit(7);
        }
        char b;
        ASSERT_EQ(::read(ready[0], &b, 1), 1);
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig;
        EXPECT_EQ(WEXITSTATUS(status), 7);
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

}  // namespace
}  // namespace pellwin::common
