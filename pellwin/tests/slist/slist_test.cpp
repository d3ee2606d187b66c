#include "baselib/slist/slist.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "baselib/slist/queue.h"

namespace pellwin {
namespace {

TEST(SList, EdgeList) {
    SList<std::shared_ptr<int>> absent;
    absent.PushBack(nullptr);
    EXPECT_EQ(absent.Len(), 0u);
    EXPECT_EQ(absent.FrontAndRemove(), nullptr);
    EXPECT_FALSE(absent.Pop().has_value());

    SList<int> l;
    for (int v : {1, 2, 3}) l.PushBack(v);
    EXPECT_EQ(*l.Pop(), 3);
    auto front = l.PushFront(0);
    EXPECT_EQ(l.Front()->Value, 0);
    EXPECT_EQ(l.Back()->Value, 2);
    auto mid = l.InsertAfter(5, front);
    ASSERT_NE(mid, nullptr);
    SList<int> other;
    auto foreign = other.PushFront(9);
    EXPECT_EQ(l.InsertAfter(6, foreign), nullptr);
    l.Remove(foreign);  // not ours: nothing
    EXPECT_EQ(other.Len(), 1u);
    std::vector<int> order;
    while (auto e = l.FrontAndRemove()) {
        EXPECT_FALSE(e->InList());
        order.push_back(e->Value);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 5, 1, 2}));
    EXPECT_TRUE(l.IsEmpty());
    l.Remove(front);  // already out: nothing
}

TEST(SList, ConcurrentFifo) {
    SList<int> l;
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) l.PushBack(i);
        });
    for (auto& t : ts) t.join();
    size_t n = 0;
    while (l.FrontAndRemove()) ++n;
    EXPECT_EQ(n, 4000u);
}

TEST(Queue, OverwritesTheOldest) {
    Queue<int> q(3);
    for (int v : {1, 2, 3, 4}) q.Push(v);
    EXPECT_EQ(q.Len(), 3u);
    EXPECT_EQ(*q.Pop(), 2);
    EXPECT_EQ(*q.Pop(), 3);
    EXPECT_EQ(*q.Pop(), 4);
    EXPECT_FALSE(q.Pop().has_value());
    EXPECT_EQ(Queue<int>(0).Cap(), 100u);
    EXPECT_EQ(Queue<int>(1).Cap(), 100u);
    Queue<int> partial(3);
    partial.Push(7);
    partial.Push(8);
    EXPECT_EQ(*partial.Pop(), 7);
    partial.Push(9);
    partial.Push(10);
    EXPECT_EQ(*partial.Pop(), 8);
}

}  // namespace
}  // namespace pellwin
