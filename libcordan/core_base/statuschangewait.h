#pragma once
// StatusChangeWait: lets threads wait for a device status in place of
// reading it in a sleep loop. Whoever changes a status calls changed(); a
// waiter re-reads the status at once, after every change and at its
// deadline, and leaves as soon as it reads the status it wants or its
// give-up condition holds (wake() makes waiters look at that condition).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core_base/cordan_global.h"
#include "core_base/devicevaluetypes.h"

class CORDAN_EXPORT StatusChangeWait {
public:
    using Read = std::function<WyvChannelStatus()>;
    using GiveUp = std::function<bool()>;

    // After any status change.
    void changed();
    // Lets every waiter check its give-up condition now.
    void wake() { changed(); }

    // True as soon as read() gives `wanted`; false once `timeout` has passed
    // or giveUp() holds. `last` gets the status read last. read and giveUp
    // run without any lock of this object held.
    bool waitFor(const Read& read, WyvChannelStatus wanted, std::chrono::milliseconds timeout,
                 const GiveUp& giveUp = {}, WyvChannelStatus* last = nullptr);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t generation_ = 0;
};
