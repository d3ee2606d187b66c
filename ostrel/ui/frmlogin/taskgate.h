#ifndef TASKGATE_H
#define TASKGATE_H

// Counts the pool tasks a form has running, so that the form outlives them:
// its destructor waits until the last one has left. A task posts its results
// to the form by queued calls, which Qt drops once the form is gone.

#include <condition_variable>
#include <mutex>

class TaskGate
{
public:
    ~TaskGate() { waitIdle(); }

    void enter()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++running;
    }
    void leave()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) {
            idle.notify_all();
        }
    }
    void waitIdle()
    {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return running == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

#endif  // TASKGATE_H
