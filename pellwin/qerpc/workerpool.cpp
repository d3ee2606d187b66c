#include "qerpc/workerpool.h"

#include <mutex>

#include "baselib/common/format.h"

namespace pellwin::qerpc {

WorkerPool::WorkerPool(int maxWorker, int maxQueue)
    : maxWorker_(maxWorker < 10 ? 10 : maxWorker),
      maxQueue_(maxQueue < 100 ? 100 : maxQueue),
      queue_(static_cast<size_t>(maxQueue_)) {
    ap_.capacity = maxWorker_;
}

WorkerPool::~WorkerPool() {
    queue_.Close();
    if (consumer_.joinable()) consumer_.join();
}

WorkerPool& WorkerPool::Start() {
    std::unique_lock<std::shared_mutex> lock(l_);
    if (!start_) {
        consumer_ = std::thread([this] { consume(); });
        start_ = true;
    }
    return *this;
}

Status WorkerPool::AddWoker(Job job) {
    if (maxQueue_ - queued_.load(std::memory_order_relaxed) < 10)
        return Error::Format("queue: %d, over limit", maxQueue_);
    queued_.fetch_add(1, std::memory_order_relaxed);
    // May wait for a slot should the queue have filled meanwhile.
    if (!queue_.Send(std::move(job))) {
        queued_.fetch_sub(1, std::memory_order_relaxed);
        return Error("queue: closed");
    }
    return Ok();
}

std::pair<int, int> WorkerPool::Info() const {
    return {ap_.running.load(), queued_.load()};
}

void WorkerPool::Stop() { ap_.released.store(true); }

void WorkerPool::consume() {
    while (auto job = queue_.Recv()) {
        queued_.fetch_sub(1, std::memory_order_relaxed);
        if (*job) (*job)();
    }
}

std::unique_ptr<WorkerPool> NewWorkerPool(int maxWorker, int maxQueue) {
    return std::make_unique<WorkerPool>(maxWorker, maxQueue);
}

WorkerPool& ServerPool() {
    static WorkerPool pool(AvailableCpus() * 2048, AvailableCpus() * 10240);
    static std::once_flag started;
    std::call_once(started, [] { pool.Start(); });
    return pool;
}

WorkerPool& ClientPool() {
    static WorkerPool pool(AvailableCpus() * 500, AvailableCpus() * 1000);
    static std::once_flag started;
    std::call_once(started, [] { pool.Start(); });
    return pool;
}

}  // namespace pellwin::qerpc
