#include "core_lan/alarmtimerthread.h"

#include <algorithm>
#include <chrono>
#include <ctime>

AlarmClock AlarmClock::system() {
    AlarmClock clock;
    clock.nowMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    };
    return clock;
}

AlarmTimerThread::AlarmTimerThread(AlarmClock clock) : clock_(std::move(clock)) {
    if (!clock_.nowMs) clock_.nowMs = AlarmClock::system().nowMs;
    if (clock_.watch)
        clock_.watch([this] {
            // Taken so that a jump between the thread's look at the clock
            // and its wait is not missed.
            std::lock_guard<std::mutex> lock(mutex_);
            changed_.notify_all();
        });
    thread_ = std::thread([this] { run(); });
}

AlarmTimerThread::~AlarmTimerThread() {
    if (clock_.watch) clock_.watch(nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

int AlarmTimerThread::add(Expiry expiry) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = nextId_++;
    entries_[id].expiry = std::move(expiry);
    return id;
}

void AlarmTimerThread::start(int id, int intervalMs, uint64_t token) {
    const uint64_t now = clock_.nowMs();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) return;
    found->second.token = token;
    found->second.dueMs = now + static_cast<uint64_t>(std::max(0, intervalMs));
    found->second.armed = true;
    changed_.notify_all();
}

void AlarmTimerThread::stop(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(id);
    if (found != entries_.end()) found->second.armed = false;
}

void AlarmTimerThread::remove(const std::vector<int>& ids) {
    if (ids.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    for (int id : ids) entries_.erase(id);
    if (std::this_thread::get_id() == thread_.get_id()) return;
    // An expiry of one of them may be running: its end is waited for.
    changed_.wait(lock, [&] { return running_ == 0 || std::find(ids.begin(), ids.end(), running_) == ids.end(); });
}

int AlarmTimerThread::dueTimer(int64_t& waitMs) {
    waitMs = -1;
    const uint64_t now = clock_.nowMs();
    int first = 0;
    uint64_t firstDue = 0;
    for (const auto& item : entries_) {
        const Entry& entry = item.second;
        if (!entry.armed) continue;
        if (first == 0 || entry.dueMs < firstDue || (entry.dueMs == firstDue && item.first < first)) {
            first = item.first;
            firstDue = entry.dueMs;
        }
    }
    if (first == 0) return 0;
    if (firstDue <= now) return first;
    waitMs = static_cast<int64_t>(firstDue - now);
    return 0;
}

void AlarmTimerThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        int64_t waitMs = -1;
        const int id = dueTimer(waitMs);
        if (id == 0) {
            if (waitMs < 0)
                changed_.wait(lock);
            else
                changed_.wait_for(lock, std::chrono::milliseconds(waitMs));
            continue;
        }
        Entry& entry = entries_[id];
        entry.armed = false;
        // Copies: the expiry may remove its own timer.
        const Expiry expiry = entry.expiry;
        const uint64_t token = entry.token;
        running_ = id;
        lock.unlock();
        if (expiry) expiry(token);
        lock.lock();
        running_ = 0;
        changed_.notify_all();
    }
}
