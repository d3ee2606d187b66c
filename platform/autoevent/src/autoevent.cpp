#include "ostrel/autoevent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace ostrel::autoevent {

struct Event {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};

Handle create() { return new (std::nothrow) Event; }

bool signal(Handle event) {
    if (!event) return false;
    {
        std::lock_guard<std::mutex> lock(event->mutex);
        event->signalled = true;
    }
    event->changed.notify_one();
    return true;
}

bool wait(Handle event, int timeoutMs) {
    if (!event) return false;
    std::unique_lock<std::mutex> lock(event->mutex);
    const auto isSignalled = [event] { return event->signalled; };
    if (timeoutMs < 0) {
        event->changed.wait(lock, isSignalled);
    } else {
        // steady_clock: waits of libstdc++ on it use CLOCK_MONOTONIC.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!event->changed.wait_until(lock, until, isSignalled)) return false;
    }
    event->signalled = false;
    return true;
}

void close(Handle event) { delete event; }

}  // namespace ostrel::autoevent
