// WorkerPool: a bounded job queue drained by one consumer thread, so the jobs
// of one pool run one after another in queue order. Two shared pools serve
// the servers and the client connections.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "baselib/common/channel.h"
#include "baselib/common/executor.h"
#include "baselib/common/result.h"

namespace pellwin::qerpc {

using Job = std::function<void()>;

class WorkerPool {
public:
    // maxWorker is raised to 10 and maxQueue to 100 when smaller; not started.
    WorkerPool(int maxWorker, int maxQueue);
    ~WorkerPool();  // closes the queue, lets queued jobs finish, joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts the consumer once; returns the pool so creation and start chain.
    WorkerPool& Start();
    // Queues the job when at least 10 slots are free, else "queue: %d, over limit".
    Status AddWoker(Job job);
    // (running count of the auxiliary pool, queued jobs).
    std::pair<int, int> Info() const;
    // Releases the auxiliary pool; the queue and its consumer go on.
    void Stop();
    bool Released() const { return ap_.released.load(); }

    int MaxWorker() const { return maxWorker_; }
    int MaxQueue() const { return maxQueue_; }

private:
    void consume();

    // The auxiliary task pool keeps only its figures: no job goes through it.
    struct AuxPool {
        int capacity = 0;
        std::atomic<int> running{0};
        std::atomic<bool> released{false};
    };

    mutable std::shared_mutex l_;
    const int maxWorker_;
    const int maxQueue_;
    AuxPool ap_;
    Channel<Job> queue_;
    std::atomic<int> queued_{0};  // read without a lock by the admission check
    bool start_ = false;
    std::thread consumer_;
};

std::unique_ptr<WorkerPool> NewWorkerPool(int maxWorker, int maxQueue);

// The shared pools, made and started on first use and joined at exit:
// server pool CPUs x 2048 / CPUs x 10240, client pool CPUs x 500 / CPUs x 1000.
WorkerPool& ServerPool();
WorkerPool& ClientPool();
// Logical processors available to this process.
using ::pellwin::AvailableCpus;

}  // namespace pellwin::qerpc
