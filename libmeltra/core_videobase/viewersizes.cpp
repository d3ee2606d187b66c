/*
 * Each change to the viewer list is reduced under the mutex to one packed 64-bit number, which
 * wanted() unpacks with a single atomic load.
 */
#include "core_videobase/viewersizes.h"

#include <algorithm>

void ViewerSizes::set(const void* viewer, const QSize& size) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto at = std::find_if(viewers_.begin(), viewers_.end(), [viewer](const auto& v) { return v.first == viewer; });
    if (at == viewers_.end())
        viewers_.emplace_back(viewer, size);
    else
        at->second = size;
    publish();
}

void ViewerSizes::remove(const void* viewer) {
    std::lock_guard<std::mutex> lock(mutex_);
    viewers_.erase(std::remove_if(viewers_.begin(), viewers_.end(), [viewer](const auto& v) { return v.first == viewer; }),
                   viewers_.end());
    publish();
}

void ViewerSizes::publish() {
    std::uint64_t width = 0, height = 0;
    for (const auto& v : viewers_) {
        if (v.second.width() <= 0 || v.second.height() <= 0) {
            width = height = 0;
            break;
        }
        // Width and height are maximised apart: viewers of 640x1080 and 1920x360 give 1920x1080, a
        // size neither of them draws.
        width = std::max<std::uint64_t>(width, static_cast<std::uint64_t>(v.second.width()));
        height = std::max<std::uint64_t>(height, static_cast<std::uint64_t>(v.second.height()));
    }
    // One store publishes both halves, so a reader never pairs the width of one change with the
    // height of another.
    wanted_.store(width << 32 | height);
}

QSize ViewerSizes::wanted() const {
    const std::uint64_t packed = wanted_.load(std::memory_order_relaxed);
    return packed == 0 ? QSize() : QSize(static_cast<int>(packed >> 32), static_cast<int>(packed & 0xffffffffu));
}
