#include "qerpc/taskgroup.h"

#include "logs/qelog.h"

namespace pellwin::qerpc {
namespace {

// The group whose task runs on this thread, if any.
thread_local const void* t_group = nullptr;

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
        logs::DefaultLog()->Errorf("task refused, %s.", posted.error());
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
