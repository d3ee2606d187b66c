#pragma once

// waitUntil for threads with a Qt event loop: between reads the loop runs
// (queued signals, timers, sockets are served), so a condition that only
// becomes true through an event of this thread can be waited for.

#include "testsupport/wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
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
        // Sleeps in the thread's dispatcher until an event or the step ends.
        // Not a nested QEventLoop: after QCoreApplication::exit() with no
        // loop running, every new loop returns at once and would serve
        // nothing. Deferred deletes run too, as in the application's loop.
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher) {
            std::this_thread::sleep_for(step);
            continue;
        }
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(step);
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

inline bool waitUntilPumping(const std::function<bool()>& pred, int timeoutMs,
                             int stepMs = int(kDefaultStep.count())) {
    return waitUntilPumping(pred, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(stepMs));
}

} // namespace ostrel::testsupport
