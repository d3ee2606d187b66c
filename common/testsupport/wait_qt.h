#pragma once

// waitUntil for threads with a Qt event loop: between reads the loop runs
// (queued signals, timers, sockets are served), so a condition that only
// becomes true through an event of this thread can be waited for.

#include "testsupport/wait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace ostrel::testsupport {

inline bool waitUntilPumping(const std::function<bool()>& pred, std::chrono::milliseconds timeout = kDefaultWait,
                             std::chrono::milliseconds step = kDefaultStep) {
    QDeadlineTimer deadline(timeout);
    while (!pred()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Sleeps in the event loop until an event or the step ends; deferred
        // deletes run too, as they would in the application's own loop.
        QEventLoop loop;
        QTimer::singleShot(step, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline bool waitUntilPumping(const std::function<bool()>& pred, int timeoutMs,
                             int stepMs = int(kDefaultStep.count())) {
    return waitUntilPumping(pred, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(stepMs));
}

} // namespace ostrel::testsupport
