// PoolJobs: the jobs an owner puts on a shared worker pool, counted from the
// moment they are queued, so that the owner can wait for every one of them
// (queued or running) before the state they use goes.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "baselib/common/result.h"
#include "qerpc/workerpool.h"

namespace pellwin::qerpc {

class PoolJobs {
public:
    PoolJobs() = default;
    ~PoolJobs() { Wait(); }
    PoolJobs(const PoolJobs&) = delete;
    PoolJobs& operator=(const PoolJobs&) = delete;

    // Queues the job on `pool`; a refused job is not counted.
    Status Add(WorkerPool& pool, std::function<void()> job);
    // Until every job added so far has run.
    void Wait();

private:
    void done();

    std::mutex mu_;
    std::condition_variable idle_;
    int jobs_ = 0;
};

}  // namespace pellwin::qerpc
