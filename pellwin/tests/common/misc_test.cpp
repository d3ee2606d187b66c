#include "baselib/common/misc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "testsupport/wait.h"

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
    // The wait runs in a fresh child process (death-test style "threadsafe"
    // re-executes this program), which signals itself from a second thread.
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    for (int sig : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                InstallInterruptHandler();
                std::atomic<bool> waiting{false};
                std::thread raiser([sig, &waiting] {
                    // The signal meets the wait, or comes just before it.
                    (void)ostrel::testsupport::waitUntil([&] { return waiting.load(); });
                    ::kill(::getpid(), sig);
                });
                waiting = true;
                WaitCtrlC();
                raiser.join();
                std::_Exit(7);
            },
            ::testing::ExitedWithCode(7), "")
            << "signal " << sig;
    }
}

}  // namespace
}  // namespace pellwin::common
