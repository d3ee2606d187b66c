// The waiter lists and their consistency guards, on lists of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "log_capture.h"
#include "mirv_common.h"
#include "utl_log.h"

using drevik_test::LogCapture;

namespace {

std::string pointerText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

class WaiterList : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::take();
        utl_log_set_callback(LogCapture::utilitySink);
    }
    void TearDown() override { utl_log_set_callback(nullptr); }

    mirv_msg_list_s free_ = {MIRV_MSG_LIST_FREE, nullptr, 0, PTHREAD_MUTEX_INITIALIZER};
    mirv_msg_list_s busy_ = {MIRV_MSG_LIST_BUSY, nullptr, 0, PTHREAD_MUTEX_INITIALIZER};
    mirv_msg_userdata_s nodes_[3] = {};
};

}  // namespace

TEST_F(WaiterList, PushPopRemoveKeepLinksAndCount) {
    for (auto& n : nodes_) ASSERT_EQ(mirv_msg_list_push(&busy_, &n), 0);
    EXPECT_EQ(busy_.count, 3u);
    for (auto& n : nodes_) {
        EXPECT_EQ(n.list_tag, static_cast<uint32_t>(MIRV_MSG_LIST_BUSY));
        EXPECT_TRUE(mirv_msg_list_contains(&busy_, &n));
    }
    // Remove the middle one, then pop the rest newest first.
    EXPECT_EQ(mirv_msg_list_remove(&busy_, &nodes_[1]), 0);
    EXPECT_FALSE(mirv_msg_list_contains(&busy_, &nodes_[1]));
    EXPECT_EQ(nodes_[1].list_tag, static_cast<uint32_t>(MIRV_MSG_LIST_NONE));
    EXPECT_EQ(busy_.count, 2u);
    EXPECT_EQ(mirv_msg_list_pop(&busy_), &nodes_[2]);
    EXPECT_EQ(mirv_msg_list_pop(&busy_), &nodes_[0]);
    EXPECT_EQ(mirv_msg_list_pop(&busy_), nullptr);
    EXPECT_EQ(busy_.count, 0u);
    EXPECT_EQ(busy_.head, nullptr);
    EXPECT_TRUE(LogCapture::take().empty());
}

TEST_F(WaiterList, FindsByTokenValueOnly) {
    nodes_[0].token = 7;
    nodes_[1].token = 9;
    mirv_msg_list_push(&busy_, &nodes_[0]);
    mirv_msg_list_push(&busy_, &nodes_[1]);
    EXPECT_EQ(mirv_msg_list_find_token(&busy_, 7), &nodes_[0]);
    EXPECT_EQ(mirv_msg_list_find_token(&busy_, 9), &nodes_[1]);
    EXPECT_EQ(mirv_msg_list_find_token(&busy_, 8), nullptr);
    EXPECT_EQ(mirv_msg_list_find_token(&busy_, reinterpret_cast<uintptr_t>(&nodes_[0])), nullptr);
    nodes_[2].token = 0;
    mirv_msg_list_push(&busy_, &nodes_[2]);
    EXPECT_EQ(mirv_msg_list_find_token(&busy_, 0), nullptr) << "token 0 names no waiter";
}

TEST_F(WaiterList, EnteringTwiceIsRefusedWithAWarning) {
    ASSERT_EQ(mirv_msg_list_push(&free_, &nodes_[0]), 0);
    EXPECT_EQ(mirv_msg_list_push(&free_, &nodes_[0]), -1);
    EXPECT_EQ(mirv_msg_list_push(&busy_, &nodes_[0]), -1) << "a record sits in one list at a time";
    EXPECT_EQ(free_.count, 1u);
    EXPECT_EQ(busy_.count, 0u);
    EXPECT_EQ(nodes_[0].next, nullptr);
    auto lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, UTL_LOG_WARN);
    const std::string tail0 = "node " + pointerText(&nodes_[0]) + " (1) was already in list " + pointerText(&free_) + "\n";
    const std::string tail1 = "node " + pointerText(&nodes_[0]) + " (1) was already in list " + pointerText(&busy_) + "\n";
    EXPECT_NE(lines[0].text.find(tail0), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[1].text.find(tail1), std::string::npos) << lines[1].text;
}

TEST_F(WaiterList, RemovingWhatIsNotThereIsRefusedWithAWarning) {
    mirv_msg_list_push(&free_, &nodes_[0]);
    EXPECT_EQ(mirv_msg_list_remove(&busy_, &nodes_[0]), -1);
    EXPECT_EQ(mirv_msg_list_remove(&busy_, &nodes_[1]), -1);
    EXPECT_EQ(free_.count, 1u);
    EXPECT_TRUE(mirv_msg_list_contains(&free_, &nodes_[0]));
    auto lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, UTL_LOG_WARN);
    EXPECT_NE(lines[0].text.find("node " + pointerText(&nodes_[0]) + " (1) was not in list " + pointerText(&busy_) + " (2)\n"),
              std::string::npos)
        << lines[0].text;
    EXPECT_NE(lines[1].text.find("node " + pointerText(&nodes_[1]) + " (0) was not in list " + pointerText(&busy_) + " (2)\n"),
              std::string::npos)
        << lines[1].text;
}
