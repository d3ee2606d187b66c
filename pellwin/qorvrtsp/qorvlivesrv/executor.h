// Executor: a few workers taking posted tasks in order. The live server
// shares one for the MJPEG walks, so a picture never costs a thread. The
// workers are loops of the agent's shared executor, whose threads they use.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "baselib/common/executor.h"

namespace pellwin::qorvlivesrv {

class Executor {
public:
    explicit Executor(size_t workers = 2, pellwin::Executor& threads = pellwin::SharedExecutor());
    // Stops: the workers run what is queued and end. From outside it waits
    // for them; from one of its own tasks (which may hold the last
    // reference, through the manager that posted it) it waits for the
    // others, and that task's worker ends once the queue is empty.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    void Post(std::function<void()> task);

private:
    // What the workers share; it outlives the executor while a worker runs.
    struct Queue {
        std::mutex mu;
        std::condition_variable cv;
        std::condition_variable ended;
        std::deque<std::function<void()>> tasks;
        size_t workers = 0;  // not yet ended
        bool stop = false;
    };
    static void work(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

// The process's executor, for managers made without a server.
std::shared_ptr<Executor> SharedExecutor();

}  // namespace pellwin::qorvlivesrv
