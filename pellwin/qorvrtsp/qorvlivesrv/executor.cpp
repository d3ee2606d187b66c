#include "qorvrtsp/qorvlivesrv/executor.h"

namespace pellwin::qorvlivesrv {
namespace {

// The queue whose worker runs on this thread, if any.
thread_local const void* t_queue = nullptr;

}  // namespace

Executor::Executor(size_t workers, pellwin::Executor& threads) {
    if (workers == 0) workers = 1;
    for (size_t i = 0; i < workers; ++i) {
        {
            std::lock_guard<std::mutex> l(queue_->mu);
            ++queue_->workers;
        }
        if (!threads.PostLoop([queue = queue_] { work(queue); })) {
            std::lock_guard<std::mutex> l(queue_->mu);
            --queue_->workers;
        }
    }
}

Executor::~Executor() {
    std::unique_lock<std::mutex> l(queue_->mu);
    queue_->stop = true;
    queue_->cv.notify_all();
    const size_t self = t_queue == queue_.get() ? 1 : 0;
    queue_->ended.wait(l, [&] { return queue_->workers <= self; });
}

void Executor::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> l(queue_->mu);
        queue_->tasks.push_back(std::move(task));
    }
    queue_->cv.notify_one();
}

void Executor::work(const std::shared_ptr<Queue>& queue) {
    t_queue = queue.get();
    std::unique_lock<std::mutex> l(queue->mu);
    for (;;) {
        queue->cv.wait(l, [&] { return queue->stop || !queue->tasks.empty(); });
        if (queue->tasks.empty()) break;
        auto task = std::move(queue->tasks.front());
        queue->tasks.pop_front();
        l.unlock();
        task();
        task = nullptr;
        l.lock();
    }
    t_queue = nullptr;
    --queue->workers;
    queue->ended.notify_all();
}

std::shared_ptr<Executor> SharedExecutor() {
    static const std::shared_ptr<Executor> shared = std::make_shared<Executor>(2);
    return shared;
}

}  // namespace pellwin::qorvlivesrv
