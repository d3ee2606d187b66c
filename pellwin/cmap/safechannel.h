// SafeChannel<Reply>: request sequence number -> the reply queue of the
// request that waits for it. Delivery and closing hold one lock, so a reply
// never meets a closed queue; a full queue refuses the reply at once instead
// of waiting under that lock, so Delete is never held up.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "baselib/common/channel.h"
#include "cmap/syncmap.h"

namespace pellwin::cmap {

template <typename Reply>
class SafeChannel {
public:
    using Queue = Channel<Reply>;

    // Registers (or replaces) the queue under the number; takes no lock.
    void Store(uint64_t seq, std::shared_ptr<Queue> queue) { m_.Store(seq, std::move(queue)); }

    // false when nobody waits under the number or its queue is full.
    bool Send(uint64_t seq, Reply reply) {
        std::lock_guard<std::mutex> hold(lock_);
        auto q = m_.Load(seq);
        if (!q) return false;
        return (*q)->TrySend(std::move(reply));
    }

    // Closes the registered queue (a waiting receiver wakes) and removes it.
    void Delete(uint64_t seq) {
        std::lock_guard<std::mutex> hold(lock_);
        if (auto q = m_.LoadAndDelete(seq)) (*q)->Close();
    }

    size_t Len() const { return m_.Len(); }

private:
    std::mutex lock_;
    SyncMap<uint64_t, std::shared_ptr<Queue>> m_;
};

}  // namespace pellwin::cmap
