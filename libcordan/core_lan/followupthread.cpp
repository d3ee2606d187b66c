#include "core_lan/followupthread.h"

#include <algorithm>

FollowupThread::FollowupThread() : thread_([this] { run(); }) {}

FollowupThread::~FollowupThread() { stop(); }

bool FollowupThread::post(const void* key, std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        const bool waiting =
            std::any_of(tasks_.begin(), tasks_.end(), [key](const Task& t) { return t.key == key; });
        if (waiting) return false;
        tasks_.push_back(Task{key, std::move(task)});
    }
    changed_.notify_one();
    return true;
}

void FollowupThread::stop() {
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        dropped.swap(tasks_);
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
    // The dropped tasks hold devices; they go here, outside the lock.
}

void FollowupThread::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (stopping_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task.run();
    }
}
