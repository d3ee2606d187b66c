// The service log line: prefix, file name rule, cutting and the sink.
#include <gtest/gtest.h>

#include <string>

#include "log_capture.h"
#include "system/platform_system.h"

using drevik_test::LogCapture;

namespace {

class ServiceLog : public ::testing::Test {
protected:
    void SetUp() override {
        ssystem_set_log_cb(LogCapture::serviceSink);
        LogCapture::take();
    }
    void TearDown() override { ssystem_set_log_cb(nullptr); }

    static std::string logOnce(uint32_t level, const char* file, const std::string& message) {
        EXPECT_EQ(ssystem_log(level, file, "fn", 42, "%s", message.c_str()), 0);
        auto lines = LogCapture::take();
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? std::string() : lines[0].text;
    }
};

}  // namespace

TEST_F(ServiceLog, PrefixCarriesTimeFileFunctionAndLine) {
    EXPECT_EQ(ssystem_log(2, "/src/core/udp.c", "ss_send", 77, "sent %d bytes\n", 12), 0);
    auto lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2u);
    EXPECT_TRUE(drevik_test::shapeMatches(lines[0].text, "[########_######.######] [udp.c:ss_send:77] sent 12 bytes\n"))
        << lines[0].text;
}

TEST_F(ServiceLog, FileNameIsWhatFollowsTheLastBackslashElseTheLastSlash) {
    struct Row {
        const char* path;
        const char* name;
    };
    const Row rows[] = {
        {"C:\\work\\core\\platform_system.c", "platform_system.c"},
        {"/home/build/core/src/list.c", "list.c"},
        {"dir\\sub/later/z.c", "sub/later/z.c"},
        {"plain.c", "plain.c"},
        {"trailing/", ""},
    };
    for (const Row& row : rows) {
        std::string line = logOnce(3, row.path, "x");
        EXPECT_NE(line.find(std::string("] [") + row.name + ":fn:42] x"), std::string::npos) << row.path << " -> "
                                                                                               << line;
    }
}

TEST_F(ServiceLog, LinesUpTo4095CharactersPassWholeLongerOnesAreCut) {
    const size_t prefix = logOnce(1, "a.c", "").size();
    ASSERT_GT(prefix, 20u);
    struct Row {
        size_t total;  // prefix and message
        size_t expectLen;
        bool cut;
    };
    const Row rows[] = {{4094, 4094, false}, {4095, 4095, false}, {4096, 4095, true}, {9000, 4095, true}};
    for (const Row& row : rows) {
        std::string message(row.total - prefix, 'm');
        std::string line = logOnce(1, "a.c", message);
        EXPECT_EQ(line.size(), row.expectLen) << row.total;
        if (row.cut) {
            EXPECT_EQ(line.back(), '\n');
        } else {
            EXPECT_EQ(line.back(), 'm');
        }
    }
}

TEST_F(ServiceLog, WithoutASinkNothingIsLogged) {
    ssystem_set_log_cb(nullptr);
    EXPECT_EQ(ssystem_log(1, "a.c", "fn", 1, "lost"), -1);
    ssystem_set_log_cb(LogCapture::serviceSink);
    EXPECT_TRUE(LogCapture::take().empty());
    EXPECT_EQ(ssystem_log(1, nullptr, nullptr, 1, nullptr), 0);
    EXPECT_EQ(LogCapture::take().size(), 1u);
}
