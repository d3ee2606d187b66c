#include "timingwheel/timingwheel.h"

#include <exception>

#include "logs/qelog.h"

namespace pellwin::timingwheel {

TimingWheel::TimingWheel(std::chrono::milliseconds tick, int64_t slots)
    : tick_(tick.count() < 1 ? std::chrono::milliseconds(1) : tick), t0_(Clock::now()), slots_(slots) {}

TimingWheel::~TimingWheel() {
    Stop();
    // Only when a timer's function destroyed its own wheel.
    if (thread_.joinable()) thread_.detach();
}

void TimingWheel::Start() {
    std::lock_guard<std::mutex> l(mu_);
    if (started_ || stop_) return;
    started_ = true;
    thread_ = std::thread([this] { run(); });
}

void TimingWheel::Stop() {
    {
        std::lock_guard<std::mutex> l(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    // From a timer's own function the loop ends once the function returns;
    // a later Stop or the destructor joins it.
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    thread_.join();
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
    std::lock_guard<std::mutex> l(mu_);
    if (stop_) return;
    int64_t due = DueTick(now + delay - t0_, tick_);
    if (due <= done_) due = done_ + 1;
    slots_.Add(due, std::move(fn));
}

size_t TimingWheel::Pending() const {
    std::lock_guard<std::mutex> l(mu_);
    return slots_.Pending();
}

size_t TimingWheel::PagesInUse() const {
    std::lock_guard<std::mutex> l(mu_);
    return slots_.PagesInUse();
}

void TimingWheel::run() {
    std::unique_lock<std::mutex> l(mu_);
    while (!stop_) {
        if (done_ >= PassedTicks(Clock::now() - t0_, tick_)) {
            wake_.wait_until(l, t0_ + tick_ * (done_ + 1));
            continue;
        }
        ++done_;
        auto due = slots_.Take(done_);
        if (due.empty()) continue;
        // Run without the lock, so the functions may add timers.
        l.unlock();
        for (auto& fn : due) {
            try {
                fn();
            } catch (const std::exception& e) {
                logs::DefaultLog()->Warnf("timingwheel, timer function failed: %s.", e.what());
            } catch (...) {
                logs::DefaultLog()->Warnf("timingwheel, timer function failed: %s.", "unknown exception");
            }
        }
        due.clear();
        l.lock();
    }
}

}  // namespace pellwin::timingwheel
