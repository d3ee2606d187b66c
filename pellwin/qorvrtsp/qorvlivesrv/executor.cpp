#include "qorvrtsp/qorvlivesrv/executor.h"

namespace pellwin::qorvlivesrv {

Executor::Executor(size_t threads) {
    if (threads == 0) threads = 1;
    for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

Executor::~Executor() {
    {
        std::lock_guard<std::mutex> l(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    for (auto& w : workers_) w.join();
}

void Executor::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> l(mu_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
}

void Executor::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> l(mu_);
            cv_.wait(l, [&] { return stop_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

std::shared_ptr<Executor> SharedExecutor() {
    static const std::shared_ptr<Executor> shared = std::make_shared<Executor>(2);
    return shared;
}

}  // namespace pellwin::qorvlivesrv
