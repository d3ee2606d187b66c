// ctest-labels: tsan
// The time texts of the playback requests and replies, built and read on
// several threads at once as the first date-time work of a process (a day
// query beside a playback start, the library's thread reading a day
// answer). Qt 5's format-string conversions fail now and then when their
// first uses overlap, so each round runs in a fresh child process; nothing
// else in this program may touch dates before the children are made.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core_common/wyvmessageparse.h"

namespace {

constexpr int kThreads = 4;

// True when every thread built and read its texts right.
bool oneRound() {
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            VodQueryDay query;
            query.begin = QDateTime(QDate(2024, 5, 5 + k), QTime(0, 0), Qt::LocalTime);
            query.end = QDateTime(QDate(2024, 5, 5 + k), QTime(23, 59, 59), Qt::LocalTime);
            char expected[128];
            std::snprintf(expected, sizeof expected,
                          "{\"QueryType\":0,\"BeginTime\":\"202405%02dT000000\",\"EndTime\":\"202405%02dT235959\"}",
                          5 + k, 5 + k);
            char reply[128];
            std::snprintf(reply, sizeof reply,
                          "{\"SumNum\":1,\"VodList\":[{\"BeginTime\":\"202405%02dT100000\",\"EndTime\":\"202405%02dT103000\"}]}",
                          5 + k, 5 + k);
            while (!go.load()) {
            }
            char text[256] = {};
            const int length = WyvMessageParse::buildVodQueryDay(query, text, sizeof text);
            if (length < 1 || std::strcmp(text, expected) != 0) ++wrong;
            VodQueryDayResult result;
            if (WyvMessageParse::parseVodQueryDayResult(reply, static_cast<int>(std::strlen(reply)), result) != 0 ||
                result.spans.size() != 1 || result.spans[0].end - result.spans[0].begin != 1800 ||
                result.spans[0].begin != query.begin.toSecsSinceEpoch() + 36000)
                ++wrong;
        });
    }
    go.store(true);
    for (std::thread& t : threads) t.join();
    return wrong.load() == 0;
}

TEST(MessageTimesOnThreads, FirstUsesOnSeveralThreadsAtOnce) {
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(oneRound() ? 0 : 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
        ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
    }
}

}  // namespace
