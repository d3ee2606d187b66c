// A subscriber's send queue: shared packets with the timestamp this
// subscriber sees, bounded by the bytes of their bodies. A packet that would
// pass the bound is refused, and the subscriber is dropped for it: a viewer
// that does not read neither holds up the publisher nor grows memory.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "liveengine/hub/packet.h"

namespace pellwin::liveengine::hub {

constexpr size_t kDefaultQueueBytes = 4u << 20;

class SendQueue {
public:
    struct Item {
        PacketPtr packet;
        uint32_t timestamp = 0;
    };

    explicit SendQueue(size_t limitBytes = kDefaultQueueBytes) : limit_(limitBytes) {}

    // false when the packet would pass the bound (nothing is queued).
    bool Push(const PacketPtr& p, uint32_t timestamp) {
        std::lock_guard<std::mutex> l(mu_);
        if (bytes_ + p->Size() > limit_) return false;
        bytes_ += p->Size();
        items_.push_back(Item{p, timestamp});
        return true;
    }
    // Takes what waits, oldest first; the bytes stay counted until Done.
    std::vector<Item> Take() {
        std::lock_guard<std::mutex> l(mu_);
        std::vector<Item> out(items_.begin(), items_.end());
        items_.clear();
        return out;
    }
    // The taken items are on the wire.
    void Done(const std::vector<Item>& sent) {
        std::lock_guard<std::mutex> l(mu_);
        for (const auto& i : sent) bytes_ -= i.packet->Size();
    }
    size_t Bytes() const {
        std::lock_guard<std::mutex> l(mu_);
        return bytes_;
    }
    size_t Limit() const { return limit_; }

private:
    const size_t limit_;
    mutable std::mutex mu_;
    std::deque<Item> items_;
    size_t bytes_ = 0;
};

}  // namespace pellwin::liveengine::hub
