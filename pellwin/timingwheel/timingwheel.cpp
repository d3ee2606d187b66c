#include "timingwheel/timingwheel.h"

#include <exception>

#include "logs/qelog.h"

namespace pellwin::timingwheel {
namespace {

// The wheel whose task runs on this thread, if any.
thread_local const void* t_wheel = nullptr;

}  // namespace

TimingWheel::TimingWheel(std::chrono::milliseconds tick, int64_t slots, Executor& exec)
    : exec_(exec), core_(std::make_shared<Core>(tick.count() < 1 ? std::chrono::milliseconds(1) : tick, slots)) {}

TimingWheel::~TimingWheel() { Stop(); }

void TimingWheel::Start() {
    std::lock_guard<std::mutex> l(core_->mu);
    if (core_->started || core_->stop) return;
    core_->started = true;
    core_->running = true;
    auto posted = exec_.PostLoop([core = core_] { run(core); });
    if (!posted) {
        core_->running = false;
        logs::DefaultLog()->Errorf("timingwheel, start: %s.", posted.error());
    }
}

void TimingWheel::Stop() {
    std::unique_lock<std::mutex> l(core_->mu);
    core_->stop = true;
    core_->wake.notify_all();
    if (t_wheel == core_.get()) return;
    core_->ended.wait(l, [&] { return !core_->running; });
}

int64_t TimingWheel::DueTick(Clock::duration since, std::chrono::milliseconds tick) {
    if (since.count() <= 0) return 0;
    return static_cast<int64_t>((since + tick - Clock::duration(1)) / tick);
}

int64_t TimingWheel::PassedTicks(Clock::duration since, std::chrono::milliseconds tick) {
    if (since.count() <= 0) return 0;
    return static_cast<int64_t>(since / tick);
}

void TimingWheel::AfterFunc(std::chrono::milliseconds delay, std::function<void()> fn) {
    if (!fn) return;
    if (delay.count() < 0) delay = std::chrono::milliseconds(0);
    auto now = Clock::now();
    std::lock_guard<std::mutex> l(core_->mu);
    if (core_->stop) return;
    int64_t due = DueTick(now + delay - core_->t0, core_->tick);
    if (due <= core_->done) due = core_->done + 1;
    core_->slots.Add(due, std::move(fn));
}

size_t TimingWheel::Pending() const {
    std::lock_guard<std::mutex> l(core_->mu);
    return core_->slots.Pending();
}

size_t TimingWheel::PagesInUse() const {
    std::lock_guard<std::mutex> l(core_->mu);
    return core_->slots.PagesInUse();
}

void TimingWheel::run(const std::shared_ptr<Core>& core) {
    t_wheel = core.get();
    std::unique_lock<std::mutex> l(core->mu);
    while (!core->stop) {
        if (core->done >= PassedTicks(Clock::now() - core->t0, core->tick)) {
            core->wake.wait_until(l, core->t0 + core->tick * (core->done + 1));
            continue;
        }
        ++core->done;
        auto due = core->slots.Take(core->done);
        if (due.empty()) continue;
        for (auto& fn : due) {
            if (core->stop) break;
            // Run without the lock, so the functions may add timers.
            l.unlock();
            try {
                fn();
            } catch (const std::exception& e) {
                logs::DefaultLog()->Warnf("timingwheel, timer function failed: %s.", e.what());
            } catch (...) {
                logs::DefaultLog()->Warnf("timingwheel, timer function failed: %s.", "unknown exception");
            }
            fn = nullptr;
            l.lock();
        }
        // What the functions held goes without the lock: it may be a wheel.
        l.unlock();
        due.clear();
        l.lock();
    }
    core->running = false;
    core->ended.notify_all();
    t_wheel = nullptr;
}

}  // namespace pellwin::timingwheel
