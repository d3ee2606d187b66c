// Executor: a few worker threads taking posted tasks in order. The live
// server shares one for the MJPEG walks, so a picture never costs a thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pellwin::qorvlivesrv {

class Executor {
public:
    explicit Executor(size_t threads = 2);
    // Runs what is queued, then joins the workers. A task may hold the last
    // reference to the executor (through the manager that posted it): then
    // its own worker is let go instead of joined, and ends after the queue.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    void Post(std::function<void()> task);

private:
    // What the workers share; it outlives the executor while a worker runs.
    struct Queue {
        std::mutex mu;
        std::condition_variable cv;
        std::deque<std::function<void()>> tasks;
        bool stop = false;
    };
    static void work(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::vector<std::thread> workers_;
};

// The process's executor, for managers made without a server.
std::shared_ptr<Executor> SharedExecutor();

}  // namespace pellwin::qorvlivesrv
