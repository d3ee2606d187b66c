#include "core_videobase/meltraclock.h"

#include <mutex>

QDateTime MeltraClockSource::now() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return source_ ? source_() : QDateTime::currentDateTime();
}

void MeltraClockSource::setSource(MeltraClock::Source source) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    source_ = std::move(source);
}

namespace MeltraClock {

QDateTime now() { return defaultMeltraClock().now(); }

QDate today() { return now().date(); }

void setSource(Source source) { defaultMeltraClock().setSource(std::move(source)); }

}  // namespace MeltraClock
