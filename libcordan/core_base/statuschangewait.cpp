#include "core_base/statuschangewait.h"

void StatusChangeWait::changed() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
    }
    cv_.notify_all();
}

bool StatusChangeWait::waitFor(const Read& read, WyvChannelStatus wanted, std::chrono::milliseconds timeout,
                               const GiveUp& giveUp, WyvChannelStatus* last) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Taken before the read: a change between the read and the wait
        // moves the generation, so the wait does not sleep through it.
        std::uint64_t seen;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen = generation_;
        }
        const WyvChannelStatus now = read();
        if (last) *last = now;
        if (now == wanted) return true;
        if (giveUp && giveUp()) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        const bool moved = cv_.wait_until(lock, deadline, [&] { return generation_ != seen; });
        if (!moved) {
            lock.unlock();
            // The deadline: one last look, as a poll at the end would have.
            const WyvChannelStatus final = read();
            if (last) *last = final;
            return final == wanted;
        }
    }
}
