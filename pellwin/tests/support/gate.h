// A gate that the tasks of a test wait at until the test opens it.
#pragma once

#include <condition_variable>
#include <mutex>

namespace pellwin::testsupport {

class Gate {
public:
    void Wait() {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait(l, [&] { return open_; });
    }
    void Open() {
        std::lock_guard<std::mutex> l(mu_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace pellwin::testsupport
