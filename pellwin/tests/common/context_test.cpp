/*
 * Checks how cancellation and deadlines travel through a tree of contexts and when callbacks run.
 * A cancel goes down to the children and leaves parents and siblings alone. Callbacks registered
 * with OnDone belong to cancellation only, since a deadline that passes ends the context without
 * running them.
 */
#include "baselib/common/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testsupport/wait.h"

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
    // Cancelling the middle of the chain shows both directions at once: the grandchild ends long
    // before its own hour is up, and the root goes on.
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
    // True means that the context ended within the wait, here after about 50 ms; the false further
    // down means that the wait itself ran out.
    EXPECT_TRUE(ctx->WaitFor(10s));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 45ms);
    EXPECT_EQ(ctx->Err()->text(), "context deadline exceeded");
    // A child never outlives the parent's deadline.
    auto child = Context::WithTimeout(ctx, 1h);
    // The hour asked for is cut to the parent's deadline. That has already passed, so the child is
    // done from the start.
    EXPECT_LE(*child->Deadline(), *ctx->Deadline());
    EXPECT_TRUE(child->Done());

    auto waiting = Context::WithCancel(Context::Background());
    EXPECT_FALSE(waiting->WaitFor(20ms));
    std::atomic<bool> aboutToWait{false};
    std::thread canceller([&] {
        // The cancel meets the wait below, or comes just before it.
        EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return aboutToWait.load(); }));
        waiting->Cancel();
    });
    // Set just before the wait, so the canceller cannot act much earlier. Either order has to let
    // Wait return.
    aboutToWait = true;
    waiting->Wait();
    EXPECT_TRUE(waiting->Done());
    canceller.join();
}

TEST(Context, OnDoneRunsOnceOnCancelOfItselfOrAParent) {
    struct Row {
        const char* name;
        bool cancelParent;     // cancel the parent instead of the context
        bool alreadyCancelled;  // cancelled before the callback is given
        bool removeFirst;       // RemoveOnDone before the cancel
        int want;
    };
    const Row rows[] = {
        {"own cancel", false, false, false, 1},
        {"parent's cancel", true, false, false, 1},
        {"already cancelled: runs at once", false, true, false, 1},
        {"removed before the cancel", false, false, true, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto parent = Context::WithCancel(Context::Background());
        auto ctx = Context::WithCancel(parent);
        if (r.alreadyCancelled) ctx->Cancel();
        std::atomic<int> ran{0};
        uint64_t id = ctx->OnDone([&] { ran.fetch_add(1); });
        // Id 0 means that nothing was registered, because the callback has already run inside
        // OnDone.
        EXPECT_EQ(id == 0, r.alreadyCancelled);
        if (r.removeFirst) ctx->RemoveOnDone(id);
        (r.cancelParent ? parent : ctx)->Cancel();
        // In the row with the parent's cancel this is the first cancel of the context itself,
        // after the parent has already ended it.
        ctx->Cancel();  // a second cancel runs nothing again
        EXPECT_EQ(ran.load(), r.want);
    }
}

TEST(Context, OnDoneOfTheRootAndOfADeadlineRunsNothing) {
    std::atomic<int> ran{0};
    // The background context is not cancelled, so there is nothing to register and the id is 0.
    EXPECT_EQ(Context::Background()->OnDone([&] { ran.fetch_add(1); }), 0u);
    auto timed = Context::WithTimeout(Context::Background(), 1ms);
    uint64_t id = timed->OnDone([&] { ran.fetch_add(1); });
    EXPECT_TRUE(timed->WaitFor(10s));
    EXPECT_EQ(ran.load(), 0) << "a passing deadline runs no callback";
    // The callback is still registered after the deadline and refers to a local variable, so it is
    // removed before the test ends.
    timed->RemoveOnDone(id);
}

// The callback calls Done and OnDone on the context that is running it. This would hang if
// callbacks ran while a non-recursive lock used by those methods was held.
TEST(Context, ACallbackMayTouchItsContext) {
    auto ctx = Context::WithCancel(Context::Background());
    std::vector<bool> seen;
    ctx->OnDone([&] {
        seen.push_back(ctx->Done());
        ctx->OnDone([&] { seen.push_back(true); });  // already cancelled: runs at once
    });
    ctx->Cancel();
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace pellwin
