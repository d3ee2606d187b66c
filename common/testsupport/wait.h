#pragma once

// Waiting on state in tests: the condition is read until it holds or the
// deadline passes. The deadline is only a hang guard; a test never asserts
// how long a wait took.

#include <chrono>
#include <functional>
#include <thread>

namespace ostrel::testsupport {

constexpr std::chrono::milliseconds kDefaultWait{10000};
constexpr std::chrono::milliseconds kDefaultStep{5};

// True as soon as pred() holds; false when it still does not at the deadline.
inline bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = kDefaultWait,
                      std::chrono::milliseconds step = kDefaultStep) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

// The same for callers that count in milliseconds.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs, int stepMs = int(kDefaultStep.count())) {
    return waitUntil(pred, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(stepMs));
}

} // namespace ostrel::testsupport
