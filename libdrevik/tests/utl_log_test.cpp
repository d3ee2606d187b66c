// The utility log: both prefix forms, level words, threshold and cutting.
#include <gtest/gtest.h>

#include <string>

#include "log_capture.h"
#include "utl_log.h"

using drevik_test::LogCapture;

namespace {

class UtilityLog : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::take(); }
    void TearDown() override {
        utl_log_set_callback(nullptr);
        utl_log_set_level(5);
    }
};

}  // namespace

TEST_F(UtilityLog, SinkFormLeavesTheLevelToTheSink) {
    utl_log_set_callback(LogCapture::utilitySink);
    utl_log(1, "Client", "/src/mirv_client.c", "mirv_client_start", 120, "sdk is not inited");
    auto lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 1u);
    EXPECT_TRUE(drevik_test::shapeMatches(
        lines[0].text, "[Client] [####-##-## ##:##:##] (mirv_client_start:120) sdk is not inited\n"))
        << lines[0].text;
}

TEST_F(UtilityLog, DebuggerOutputFormCarriesTheLevelWord) {
    struct Row {
        uint8_t level;
        const char* word;
    };
    const Row rows[] = {{0, "ASSERT"}, {1, "ERROR"}, {2, "WARN"}, {3, "INFO"}, {4, "DEBUG"}, {5, "VERBOSE"}, {9, "VERBOSE"}};
    for (const Row& row : rows) {
        ::testing::internal::CaptureStderr();
        utl_log(row.level, "Thread", "x.c", "run", 7, "n=%d", 3);
        std::string out = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(drevik_test::shapeMatches(
            out, std::string("[") + row.word + "] [Thread] [####-##-## ##:##:##] (run:7) n=3\n"))
            << out;
    }
}

TEST_F(UtilityLog, LevelNineReachesTheSinkAsFive) {
    utl_log_set_callback(LogCapture::utilitySink);
    utl_log(9, "T", "f.c", "fn", 1, "v");
    auto lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 5u);
}

TEST_F(UtilityLog, ThresholdSilencesHigherLevels) {
    utl_log_set_callback(LogCapture::utilitySink);
    EXPECT_EQ(utl_log_set_level(2), 5);
    for (uint8_t level = 0; level <= 9; ++level) utl_log(level, "T", "f.c", "fn", level, "l%u", level);
    auto lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].level, i);
    EXPECT_EQ(utl_log_set_level(200), 5);  // clamped: everything passes again
    utl_log(9, "T", "f.c", "fn", 1, "again");
    EXPECT_EQ(LogCapture::take().size(), 1u);
}

TEST_F(UtilityLog, OverLongLinesStayInsideTheBufferEndingInALineFeed) {
    utl_log_set_callback(LogCapture::utilitySink);
    for (size_t len : {1000u, 1023u, 5000u}) {
        std::string message(len, 'q');
        utl_log(3, "Client", "f.c", "fn", 1, "%s", message.c_str());
        auto lines = LogCapture::take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_LE(lines[0].text.size() + 1, static_cast<size_t>(UTL_LOG_LINE_SIZE));
        EXPECT_EQ(lines[0].text.back(), '\n');
    }
    // A tag that fills the buffer on its own still ends the line properly.
    std::string tag(2000, 't');
    utl_log(3, tag.c_str(), "f.c", "fn", 1, "m");
    auto lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.size(), 1023u);
    EXPECT_EQ(lines[0].text.back(), '\n');
}

TEST_F(UtilityLog, PrintWritesTheLevelWordToStandardOutput) {
    ::testing::internal::CaptureStdout();
    utl_log_print(2, "disk full");
    utl_log_print(7, "chatter");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[WARN] disk full\n[VERBOSE] chatter\n");
}
