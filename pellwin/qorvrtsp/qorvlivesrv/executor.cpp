#include "qorvrtsp/qorvlivesrv/executor.h"

namespace pellwin::qorvlivesrv {

Executor::Executor(size_t threads) {
    if (threads == 0) threads = 1;
    for (size_t i = 0; i < threads; ++i) workers_.emplace_back([queue = queue_] { work(queue); });
}

Executor::~Executor() {
    {
        std::lock_guard<std::mutex> l(queue_->mu);
        queue_->stop = true;
    }
    queue_->cv.notify_all();
    for (auto& w : workers_) {
        if (w.get_id() == std::this_thread::get_id())
            w.detach();
        else
            w.join();
    }
}

void Executor::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> l(queue_->mu);
        queue_->tasks.push_back(std::move(task));
    }
    queue_->cv.notify_one();
}

void Executor::work(const std::shared_ptr<Queue>& queue) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> l(queue->mu);
            queue->cv.wait(l, [&] { return queue->stop || !queue->tasks.empty(); });
            if (queue->tasks.empty()) return;
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        task();
    }
}

std::shared_ptr<Executor> SharedExecutor() {
    static const std::shared_ptr<Executor> shared = std::make_shared<Executor>(2);
    return shared;
}

}  // namespace pellwin::qorvlivesrv
