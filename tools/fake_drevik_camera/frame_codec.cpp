/*
 * Builds frames and recovers them from a stream that arrives in pieces of any size. feed()
 * collects bytes in pending_, moves complete bodies to frames_ and leaves an unfinished remainder
 * for the next call; next() hands the bodies out in arrival order.
 */
#include "fake_drevik_camera/frame_codec.h"

#include <algorithm>
#include <cstring>

namespace fake_drevik {

namespace {

const uint8_t kMarker[] = {'B', '9', '&', '$', '_', '@', '&', ')', '2', 'E'};
const size_t kMarkerLen = sizeof kMarker;
const size_t kHeadLen = kMarkerLen + 4;

}  // namespace

std::vector<uint8_t> FrameCodec::frame(const uint8_t* body, size_t len) {
    std::vector<uint8_t> out(kHeadLen + len);
    std::memcpy(out.data(), kMarker, kMarkerLen);
    const uint32_t n = static_cast<uint32_t>(len);
    for (int i = 0; i < 4; ++i) out[kMarkerLen + i] = static_cast<uint8_t>(n >> (8 * i));
    if (len > 0) std::memcpy(out.data() + kHeadLen, body, len);
    return out;
}

void FrameCodec::feed(const uint8_t* data, size_t len) {
    pending_.insert(pending_.end(), data, data + len);
    size_t at = 0;
    for (;;) {
        auto it = std::search(pending_.begin() + at, pending_.end(), kMarker, kMarker + kMarkerLen);
        const size_t found = static_cast<size_t>(it - pending_.begin());
        if (it == pending_.end()) {
            // Keep a tail that may be the start of a marker.
            size_t keep = std::min(pending_.size() - at, kMarkerLen - 1);
            // The bytes kept are not counted yet, as a later call may complete the marker: 25
            // stray bytes add 16 to skipped_ and leave 9.
            skipped_ += pending_.size() - at - keep;
            at = pending_.size() - keep;
            break;
        }
        skipped_ += found - at;
        if (pending_.size() - found < kHeadLen) {
            at = found;
            break;
        }
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(pending_[found + kMarkerLen + i]) << (8 * i);
        // The check above left at least kHeadLen bytes, so this subtraction cannot wrap, and a
        // huge n is not added to an offset before it is known to fit.
        if (pending_.size() - found - kHeadLen < n) {
            at = found;
            break;
        }
        const auto body = pending_.begin() + static_cast<std::ptrdiff_t>(found + kHeadLen);
        frames_.emplace_back(body, body + n);
        at = found + kHeadLen + n;
    }
    // Erased once after the loop, so that offsets into pending_ hold while it runs.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

bool FrameCodec::next(std::vector<uint8_t>& body) {
    if (frames_.empty()) return false;
    body = std::move(frames_.front());
    frames_.pop_front();
    return true;
}

}  // namespace fake_drevik
