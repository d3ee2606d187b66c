#include "qerpc/pooljobs.h"

namespace pellwin::qerpc {

Status PoolJobs::Add(WorkerPool& pool, std::function<void()> job) {
    {
        std::lock_guard<std::mutex> l(mu_);
        ++jobs_;
    }
    auto st = pool.AddWoker([this, job = std::move(job)] {
        job();
        done();
    });
    if (!st) done();
    return st;
}

void PoolJobs::done() {
    std::lock_guard<std::mutex> l(mu_);
    if (--jobs_ == 0) idle_.notify_all();
}

void PoolJobs::Wait() {
    std::unique_lock<std::mutex> l(mu_);
    idle_.wait(l, [&] { return jobs_ == 0; });
}

}  // namespace pellwin::qerpc
