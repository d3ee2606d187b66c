#include "baselib/common/executor.h"

#include <sched.h>

#include <algorithm>

#include "baselib/common/format.h"
#include "ostrel/settings.h"

namespace pellwin {

Executor::Executor(const Limits& limits)
    : limits_{std::max<size_t>(limits.threads, 1), limits.queue, limits.idle, limits.keep} {}

Executor::~Executor() { Stop(); }

Status Executor::Post(Job job) {
    std::vector<std::thread> exited;
    {
        std::lock_guard<std::mutex> l(mu_);
        if (stopping_) return Error("executor: stopped");
        if (runningJobs_ + jobs_.size() >= limits_.threads + limits_.queue)
            return Error::Format("executor: queue full (%d)", limits_.queue);
        jobs_.push_back(Work{Kind::Job, std::move(job)});
        wakeOrStartLocked();
        exited = takeExitedLocked();
    }
    for (auto& t : exited) t.join();
    return Ok();
}

Status Executor::PostLoop(Job loop) {
    std::vector<std::thread> exited;
    {
        std::lock_guard<std::mutex> l(mu_);
        if (stopping_) return Error("executor: stopped");
        loops_.push_back(Work{Kind::Loop, std::move(loop)});
        wakeOrStartLocked();
        exited = takeExitedLocked();
    }
    for (auto& t : exited) t.join();
    return Ok();
}

size_t Executor::runnableCountLocked() const {
    size_t jobs = runningJobs_ < limits_.threads ? std::min(jobs_.size(), limits_.threads - runningJobs_) : 0;
    return loops_.size() + jobs;
}

bool Executor::runnableLocked() const { return runnableCountLocked() > 0; }

void Executor::wakeOrStartLocked() {
    // A notified thread still counts as idle until it runs, and a thread
    // just made counts from the start, so the count of runnable work, not
    // of posts, decides whether one more is needed.
    if (idle_ + starting_ >= runnableCountLocked()) {
        ready_.notify_one();
        return;
    }
    std::thread t([this] { work(); });
    threads_.emplace(t.get_id(), std::move(t));
    ++created_;
    ++starting_;
}

std::vector<std::thread> Executor::takeExitedLocked() {
    std::vector<std::thread> out;
    out.swap(exited_);
    return out;
}

void Executor::work() {
    std::unique_lock<std::mutex> l(mu_);
    --starting_;
    for (;;) {
        Work w;
        if (!loops_.empty()) {
            w = std::move(loops_.front());
            loops_.pop_front();
            ++runningLoops_;
        } else if (!jobs_.empty() && runningJobs_ < limits_.threads) {
            w = std::move(jobs_.front());
            jobs_.pop_front();
            ++runningJobs_;
        } else {
            if (stopping_) break;
            if (!exited_.empty()) {
                // An idle thread joins the ones that ended, so none is left
                // unjoined while this one lives.
                auto ended = takeExitedLocked();
                l.unlock();
                for (auto& t : ended) t.join();
                l.lock();
                continue;
            }
            ++idle_;
            bool woken = ready_.wait_for(l, limits_.idle,
                                         [&] { return stopping_ || runnableLocked() || !exited_.empty(); });
            --idle_;
            // The kept ones stay, and are there to join this one.
            if (!woken && idle_ >= limits_.keep) break;
            continue;
        }
        l.unlock();
        w.fn();
        w.fn = nullptr;  // what the work holds goes before it counts as ended
        l.lock();
        if (w.kind == Kind::Job) {
            --runningJobs_;
        } else {
            --runningLoops_;
        }
    }
    auto self = threads_.find(std::this_thread::get_id());
    if (self != threads_.end()) {
        exited_.push_back(std::move(self->second));
        threads_.erase(self);
    }
    ready_.notify_one();  // an idle one joins this thread
    ended_.notify_all();
}

void Executor::Stop() {
    std::vector<std::thread> exited;
    {
        std::unique_lock<std::mutex> l(mu_);
        stopping_ = true;
        ready_.notify_all();
        if (threads_.count(std::this_thread::get_id())) return;
        ended_.wait(l, [&] { return threads_.empty(); });
        exited = takeExitedLocked();
    }
    for (auto& t : exited) t.join();
}

bool Executor::OnOwnThread() const {
    std::lock_guard<std::mutex> l(mu_);
    return threads_.count(std::this_thread::get_id()) > 0;
}

Executor::Figures Executor::Stats() const {
    std::lock_guard<std::mutex> l(mu_);
    Figures f;
    f.threads = threads_.size();
    f.idle = idle_;
    f.jobs = runningJobs_;
    f.loops = runningLoops_;
    f.queued = jobs_.size();
    f.created = created_;
    return f;
}

int AvailableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}

Executor& SharedExecutor() {
    static Executor* shared = [] {
        Executor::Limits limits;
        long long threads = ostrel::settings::integer("agent_task_threads");
        long long queue = ostrel::settings::integer("agent_task_queue");
        limits.threads = threads > 0 ? static_cast<size_t>(threads) : static_cast<size_t>(AvailableCpus()) * 4;
        limits.queue = queue > 0 ? static_cast<size_t>(queue) : 0;
        limits.keep = 1;
        return new Executor(limits);
    }();
    return *shared;
}

}  // namespace pellwin
