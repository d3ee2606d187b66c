#include "qerpc/taskgroup.h"

#include <chrono>

#include "logs/qelog.h"

namespace pellwin::qerpc {
namespace {

// The group whose task runs on this thread, if any.
thread_local const void* t_group = nullptr;

// A full executor refuses work in bursts: one line per interval, with the
// number refused since the last.
constexpr std::chrono::seconds kRefusedLogEvery{10};
std::mutex g_refusedMu;
std::chrono::steady_clock::time_point g_refusedLogged{};
uint64_t g_refused = 0;

void noteRefused(const Error& why) {
    uint64_t n = 0;
    {
        std::lock_guard<std::mutex> l(g_refusedMu);
        ++g_refused;
        auto now = std::chrono::steady_clock::now();
        if (g_refusedLogged != std::chrono::steady_clock::time_point{} && now - g_refusedLogged < kRefusedLogEvery)
            return;
        g_refusedLogged = now;
        n = g_refused;
        g_refused = 0;
    }
    logs::DefaultLog()->Errorf("task refused, %s (%d refused).", why, static_cast<int64_t>(n));
}

}  // namespace

Status TaskGroup::Spawn(std::function<void()> fn) { return start(std::move(fn), false); }

Status TaskGroup::SpawnLoop(std::function<void()> fn) { return start(std::move(fn), true); }

Status TaskGroup::start(std::function<void()> fn, bool loop) {
    {
        std::lock_guard<std::mutex> l(st_->mu);
        ++st_->running;
    }
    auto task = [st = st_, fn = std::move(fn)]() mutable {
        const void* outer = t_group;
        t_group = st.get();
        fn();
        fn = nullptr;  // what it holds goes before the task counts as finished
        t_group = outer;
        std::lock_guard<std::mutex> g(st->mu);
        if (--st->running <= 1) st->idle.notify_all();
    };
    auto posted = loop ? exec_.PostLoop(std::move(task)) : exec_.Post(std::move(task));
    if (!posted) {
        {
            std::lock_guard<std::mutex> l(st_->mu);
            if (--st_->running <= 1) st_->idle.notify_all();
        }
        noteRefused(posted.error());
    }
    return posted;
}

void TaskGroup::JoinAll() {
    const size_t self = t_group == st_.get() ? 1 : 0;
    std::unique_lock<std::mutex> l(st_->mu);
    st_->idle.wait(l, [&] { return st_->running <= self; });
}

size_t TaskGroup::Running() const {
    std::lock_guard<std::mutex> l(st_->mu);
    return st_->running;
}

}  // namespace pellwin::qerpc
