// The wait of a synchronous call: it ends on the answer, the cancellation,
// the context's deadline or the time-out, and wakes at most once for each,
// never on a polling slice.
#include <gtest/gtest.h>

#include <thread>

#include "qerpc/clientcore.h"
#include "testsupport/wait.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

TEST(AnswerWait, EndsOnWhatComesFirstAndWakesOnce) {
    enum class Then { CancelWhileWaiting, DeadlineOf1ms, AlreadyCancelled, AnswerWhileWaiting, TimeOut };
    struct Row {
        const char* name;
        Then then;
        int64_t timeoutMs;
        AnswerWait want;
        uint64_t mostWakeups;  // a context already past its deadline needs none
    };
    const Row rows[] = {
        {"cancelled while waiting", Then::CancelWhileWaiting, 3000, AnswerWait::Cancelled, 1},
        {"a context that ends after 1 ms", Then::DeadlineOf1ms, 3000, AnswerWait::Cancelled, 1},
        {"cancelled before", Then::AlreadyCancelled, 3000, AnswerWait::Cancelled, 0},
        {"the answer", Then::AnswerWhileWaiting, 3000, AnswerWait::Answer, 1},
        // A polling wait of 5 ms slices would wake ten times here.
        {"the time-out of a cancellable call", Then::TimeOut, 50, AnswerWait::Timeout, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto answers = std::make_shared<ReplyQueue>(2);
        auto ctx = r.then == Then::DeadlineOf1ms ? Context::WithTimeout(Context::Background(), 1ms)
                                                 : Context::WithCancel(Context::Background());
        if (r.then == Then::AlreadyCancelled) ctx->Cancel();
        std::thread other([&] {
            if (r.then != Then::CancelWhileWaiting && r.then != Then::AnswerWhileWaiting) return;
            ASSERT_TRUE(waitUntil([] { return AnswerWaits().waiting == 1; }));
            if (r.then == Then::CancelWhileWaiting) {
                ctx->Cancel();
            } else {
                auto pkt = std::make_shared<packets::CmdPacket>();
                pkt->CmdSeq = 9;
                ASSERT_TRUE(answers->TrySend(pkt));
            }
        });
        const uint64_t before = AnswerWaits().wakeups;
        CmdPacketPtr answer;
        EXPECT_EQ(AwaitAnswer(answers, ctx, r.timeoutMs, answer), r.want);
        other.join();
        EXPECT_LE(AnswerWaits().wakeups - before, r.mostWakeups);
        EXPECT_EQ(AnswerWaits().waiting, 0u);
        if (r.want == AnswerWait::Answer) {
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->CmdSeq, 9u);
        }
    }
}

TEST(AnswerWait, AnAnswerQueuedBeforeTheCancelStillWins) {
    auto answers = std::make_shared<ReplyQueue>(2);
    auto ctx = Context::WithCancel(Context::Background());
    auto pkt = std::make_shared<packets::CmdPacket>();
    ASSERT_TRUE(answers->TrySend(pkt));
    CmdPacketPtr answer;
    EXPECT_EQ(AwaitAnswer(answers, ctx, 3000, answer), AnswerWait::Answer);
    // The cancellation after the wait reaches nothing of it.
    ctx->Cancel();
    EXPECT_FALSE(answers->Closed());
}

}  // namespace
}  // namespace pellwin::qerpc
