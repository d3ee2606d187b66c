/*
 * Supplies the library's clock with a time the test sets, under a mutex because other threads may
 * read it.
 */
#include "support/scopedclock.h"

#include "core_videobase/meltraclock.h"

namespace meltra_test {

ScopedClock::ScopedClock(const QDateTime& start) : time_(start) {
    MeltraClock::setSource([this] { return now(); });
}

// The source captured this object, so it must be replaced before the members go.
ScopedClock::~ScopedClock() { MeltraClock::setSource({}); }

void ScopedClock::set(const QDateTime& time) {
    std::lock_guard<std::mutex> lock(mutex_);
    time_ = time;
}

QDateTime ScopedClock::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return time_;
}

}  // namespace meltra_test
