#pragma once
// The one thread that runs the follow-ups of a runtime's LAN devices: work a
// device starts from a protocol library's report (the time sync after a
// connect) that must not hold the library's thread while the camera answers.
// The runtime owns it, so every follow-up has ended when the runtime goes.
//
// Follow-ups run one after another in the order posted. A follow-up posted
// under a key that already waits is left out: a device reconnecting quickly
// syncs its time once.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core_base/cordan_global.h"

class CORDAN_EXPORT FollowupThread {
public:
    FollowupThread();
    // stop().
    ~FollowupThread();

    // Queues `task`; false (and nothing queued) after stop() or while a task
    // of the same key waits.
    bool post(const void* key, std::function<void()> task);
    // Drops what waits, waits for the running task and ends the thread;
    // later posts are refused. Not from a task itself.
    void stop();

    FollowupThread(const FollowupThread&) = delete;
    FollowupThread& operator=(const FollowupThread&) = delete;

private:
    struct Task {
        const void* key;
        std::function<void()> run;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};
