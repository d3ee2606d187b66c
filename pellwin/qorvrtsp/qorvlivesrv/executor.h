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
    // Runs what is queued, then joins the workers.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    void Post(std::function<void()> task);

private:
    void work();

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

// The process's executor, for managers made without a server.
std::shared_ptr<Executor> SharedExecutor();

}  // namespace pellwin::qorvlivesrv
