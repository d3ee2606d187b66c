#pragma once
// Holds chosen calls to the scripted device on the thread that makes them
// until the test opens the gate: a source thread is then stuck in its media
// start or its switch-off, as one in a slow device call would be.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "scripted_device/scripteddevice.h"

namespace meltra_test {

class CallGate {
public:
    using Match = std::function<bool(const ScriptedDevice::Call&)>;

    CallGate(ScriptedDevice& device, Match match) : device_(device), match_(std::move(match)) {
        device.setOnCall([this](const ScriptedDevice::Call& call, WyvRetError) {
            if (!match_(call)) return;
            std::unique_lock<std::mutex> lock(mutex_);
            ++held_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
        });
    }
    ~CallGate() {
        open();
        device_.setOnCall({});
    }
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Calls that reached the gate so far.
    int held() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }

private:
    ScriptedDevice& device_;
    Match match_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool open_ = false;
};

}  // namespace meltra_test
