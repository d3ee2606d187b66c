// The session time-out sweep: a session whose client has been silent longer
// than session_timeout loses its device connections (those a watched live
// stream needs excepted) and its message-queue client; it stays in
// SessionCache and counts again after its next sign of life.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "qorvrtsp/qorvlivesrv/group.h"

namespace pellwin::global {

class SessionTimeoutSweep {
public:
    // `timeoutSec` is read on every pass (the configured session_timeout).
    SessionTimeoutSweep(std::function<int64_t()> timeoutSec, std::shared_ptr<qorvlivesrv::IdleClock> clock);
    ~SessionTimeoutSweep();  // Stop
    SessionTimeoutSweep(const SessionTimeoutSweep&) = delete;
    SessionTimeoutSweep& operator=(const SessionTimeoutSweep&) = delete;

    // The argument, raised to 30.
    static std::chrono::seconds Interval(int64_t argSec);

    // Starts the loop on its own thread: every Interval(argSec), one pass.
    void Start(int64_t argSec);
    // Ends the loop and joins it.
    void Stop();
    // The loop; returns once stopped.
    void Run(int64_t argSec);
    // One pass at `now` (Unix seconds).
    void RunOnce(int64_t now, std::chrono::seconds interval);

private:
    const std::function<int64_t()> timeoutSec_;
    const std::shared_ptr<qorvlivesrv::IdleClock> clock_;
    std::atomic<bool> stopped_{false};
    std::mutex threadMu_;
    std::thread thread_;
};

}  // namespace pellwin::global
