/*
 * Counts suppressed calls in `held_` and measures the interval from the last line that went out,
 * so a steady flood still yields one line per interval.
 */
#include "core_videobase/repeatedlinelimit.h"

#include <chrono>

RepeatedLineLimit::RepeatedLineLimit(int intervalMs, Clock clock)
    : intervalMs_(intervalMs), clock_(std::move(clock)) {}

RepeatedLineLimit::Clock RepeatedLineLimit::steadyMs() {
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

bool RepeatedLineLimit::pass(QString& suffix) {
    const int64_t now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    if (any_ && now - lastMs_ < intervalMs_) {
        ++held_;
        return false;
    }
    // Rounds to whole seconds: 10400 ms gives 10900 / 1000 = 10, 10500 ms gives 11.
    suffix = held_ == 0 ? QString()
                        : QStringLiteral(" (%1 more in the last %2 s)").arg(held_).arg((now - lastMs_ + 500) / 1000);
    any_ = true;
    lastMs_ = now;
    held_ = 0;
    return true;
}
