#include "core_videobase/meltraclock.h"

#include <mutex>
#include <shared_mutex>

namespace {

std::shared_mutex& sourceMutex() {
    static std::shared_mutex mutex;
    return mutex;
}

MeltraClock::Source& installedSource() {
    static MeltraClock::Source source;
    return source;
}

}  // namespace

namespace MeltraClock {

QDateTime now() {
    std::shared_lock<std::shared_mutex> lock(sourceMutex());
    const Source& source = installedSource();
    return source ? source() : QDateTime::currentDateTime();
}

QDate today() { return now().date(); }

void setSource(Source source) {
    std::unique_lock<std::shared_mutex> lock(sourceMutex());
    installedSource() = std::move(source);
}

}  // namespace MeltraClock
