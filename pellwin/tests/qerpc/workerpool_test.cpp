#include "qerpc/workerpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "testsupport/wait.h"

namespace pellwin::qerpc {
namespace {

TEST(WorkerPool, Minimums) {
    auto p = NewWorkerPool(0, 0);
    EXPECT_EQ(p->MaxWorker(), 10);
    EXPECT_EQ(p->MaxQueue(), 100);
    auto big = NewWorkerPool(50, 500);
    EXPECT_EQ(big->MaxWorker(), 50);
    EXPECT_EQ(big->MaxQueue(), 500);
}

TEST(WorkerPool, AdmissionKeepsTenSlots) {
    auto p = NewWorkerPool(0, 100);  // not started: jobs stay queued
    for (int i = 0; i < 90; ++i) ASSERT_TRUE(p->AddWoker([] {}).ok()) << i;
    EXPECT_TRUE(p->AddWoker([] {}).ok());  // 90 queued: 10 free
    auto refused = p->AddWoker([] {});     // 91 queued
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "queue: 100, over limit");
    EXPECT_EQ(p->Info(), std::make_pair(0, 91));
    p->Start();  // drains; the destructor joins
}

TEST(WorkerPool, JobsRunOneAtATimeInQueueOrder) {
    auto p = NewWorkerPool(10, 10000);
    std::mutex mu;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> producers;
    std::mutex enqueue;  // producers take turns, so the queue order is known
    std::vector<int> queued;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                int id = t * 1000 + i;
                std::lock_guard<std::mutex> turn(enqueue);
                queued.push_back(id);
                ASSERT_TRUE(p->AddWoker([&, id] {
                                if (running.fetch_add(1) != 0) overlap = true;
                                {
                                    std::lock_guard<std::mutex> l(mu);
                                    order.push_back(id);
                                }
                                running.fetch_sub(1);
                            }).ok());
            }
        });
    p->Start();
    p->Start();  // a second start adds no consumer
    for (auto& t : producers) t.join();
    p.reset();  // joins after the queue is drained
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(order, queued);
}

TEST(WorkerPool, SharedPools) {
    int cpus = AvailableCpus();
    EXPECT_EQ(ServerPool().MaxWorker(), cpus * 2048);
    EXPECT_EQ(ServerPool().MaxQueue(), cpus * 10240);
    EXPECT_EQ(ClientPool().MaxWorker(), cpus * 500);
    EXPECT_EQ(ClientPool().MaxQueue(), cpus * 1000);
    std::atomic<bool> ran{false};
    ASSERT_TRUE(ClientPool().AddWoker([&] { ran = true; }).ok());
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return ran.load(); }));
    ServerPool().Stop();  // releases only the auxiliary pool
    ran = false;
    ASSERT_TRUE(ServerPool().AddWoker([&] { ran = true; }).ok());
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return ran.load(); }));
}

}  // namespace
}  // namespace pellwin::qerpc
