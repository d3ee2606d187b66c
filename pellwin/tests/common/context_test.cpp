#include "baselib/common/context.h"

#include <gtest/gtest.h>

#include <thread>

namespace pellwin {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelReachesChildrenNotParents) {
    auto root = Context::WithCancel(Context::Background());
    auto child = Context::WithCancel(root);
    auto grandchild = Context::WithTimeout(child, 1h);
    auto sibling = Context::WithCancel(Context::Background());
    EXPECT_FALSE(grandchild->Done());
    EXPECT_FALSE(grandchild->Err().has_value());
    child->Cancel();
    EXPECT_TRUE(child->Done());
    EXPECT_TRUE(grandchild->Done());
    EXPECT_EQ(grandchild->Err()->text(), "context canceled");
    EXPECT_FALSE(root->Done());
    EXPECT_FALSE(sibling->Done());
    // A child of a cancelled context starts cancelled.
    EXPECT_TRUE(Context::WithCancel(child)->Done());
    EXPECT_FALSE(Context::Background()->Done());
}

TEST(Context, DeadlineAndWaits) {
    auto ctx = Context::WithTimeout(Context::Background(), 50ms);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(ctx->WaitFor(10s));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 45ms);
    EXPECT_EQ(ctx->Err()->text(), "context deadline exceeded");
    // A child never outlives the parent's deadline.
    auto child = Context::WithTimeout(ctx, 1h);
    EXPECT_LE(*child->Deadline(), *ctx->Deadline());
    EXPECT_TRUE(child->Done());

    auto waiting = Context::WithCancel(Context::Background());
    EXPECT_FALSE(waiting->WaitFor(20ms));
    std::thread canceller([&] {
        std::this_thread::sleep_for(20ms);
        waiting->Cancel();
    });
    waiting->Wait();
    EXPECT_TRUE(waiting->Done());
    canceller.join();
}

}  // namespace
}  // namespace pellwin
