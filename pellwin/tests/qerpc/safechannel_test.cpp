#include "qerpc/safechannel.h"

#include <gtest/gtest.h>

#include <thread>

#include "testsupport/wait.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;

CmdPacketPtr packet(uint64_t seq) {
    auto p = std::make_shared<packets::CmdPacket>();
    p->CmdSeq = seq;
    return p;
}

TEST(SafeChannel, DeliveryAndClose) {
    SafeChannel sc;
    EXPECT_FALSE(sc.Send(1, packet(1)));  // nobody waits
    auto q = std::make_shared<ReplyQueue>(2);
    sc.Store(1, q);
    EXPECT_TRUE(sc.Send(1, packet(1)));
    EXPECT_EQ((*q->Recv())->CmdSeq, 1u);
    sc.Close(1);
    EXPECT_TRUE(q->Closed());
    EXPECT_FALSE(sc.Send(1, packet(1)));
    sc.DeleteAndClose(1);  // nothing registered any more
}

TEST(SafeChannel, StoreReplaces) {
    SafeChannel sc;
    auto first = std::make_shared<ReplyQueue>(2);
    auto second = std::make_shared<ReplyQueue>(2);
    sc.Store(7, first);
    sc.Store(7, second);
    EXPECT_TRUE(sc.Send(7, packet(7)));
    EXPECT_EQ(first->Len(), 0u);
    EXPECT_EQ(second->Len(), 1u);
}

TEST(SafeChannel, FullQueueRefusesAtOnceAndCloseNeverHangs) {
    SafeChannel sc;
    auto q = std::make_shared<ReplyQueue>(2);
    sc.Store(3, q);
    EXPECT_TRUE(sc.Send(3, packet(3)));
    EXPECT_TRUE(sc.Send(3, packet(3)));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(sc.Send(3, packet(3)));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);

    std::atomic<bool> stop{false};
    std::atomic<int> tries{0};
    std::thread sender([&] {
        while (!stop) {
            (void)sc.Send(3, packet(3));
            ++tries;
        }
    });
    // The close comes while deliveries keep coming.
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return tries.load() > 0; }));
    std::thread closer([&] { sc.Close(3); });
    closer.join();  // returns although deliveries keep coming
    stop = true;
    sender.join();
    EXPECT_TRUE(q->Closed());
    EXPECT_EQ(sc.Len(), 0u);
}

}  // namespace
}  // namespace pellwin::qerpc
