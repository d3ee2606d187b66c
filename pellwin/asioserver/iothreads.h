// The io threads of a server: a number of io_contexts ("lanes"), each run by
// a number of threads. A lane keeps running until its owner releases it and
// its work runs out; work handed to a lane after that is refused, so a
// connection kept past its server's end learns that at once instead of
// queueing work nobody runs.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pellwin::asioserver {

// One io_context and whether its threads have ended. Shared: a connection
// that outlives the server still finds its sockets' io_context.
class Lane {
public:
    explicit Lane(int threads);

    boost::asio::io_context& Io() { return io_; }
    int Threads() const { return threads_; }
    // A strand when several threads run the lane, else the lane itself:
    // either way the handlers of one connection never run at once.
    boost::asio::any_io_executor ConnectionExecutor();
    // Hands fn to the lane; false once its threads have ended.
    bool Post(std::function<void()> fn);

private:
    friend class IoThreads;
    void run();
    void markDrained();

    const int threads_;
    boost::asio::io_context io_;
    std::atomic<int> running_{0};
    std::mutex mu_;
    bool drained_ = false;
};

using LanePtr = std::shared_ptr<Lane>;

class IoThreads {
public:
    // lanes io_contexts, each run by threadsPerLane threads (at least one of each).
    IoThreads(int lanes, int threadsPerLane);
    ~IoThreads();  // Release and Join
    IoThreads(const IoThreads&) = delete;
    IoThreads& operator=(const IoThreads&) = delete;

    int Lanes() const { return static_cast<int>(lanes_.size()); }
    const LanePtr& At(int i) const { return lanes_[static_cast<size_t>(i)]; }

    // Starts the threads; once.
    void Start();
    // Lets every lane end once its work is done. Any thread, any number of times.
    void Release();
    // Waits for every thread. Never from one of them.
    void Join();

private:
    std::vector<LanePtr> lanes_;
    std::mutex guardsMu_;
    std::vector<std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>> guards_;
    std::vector<std::thread> threads_;
    bool started_ = false;
};

}  // namespace pellwin::asioserver
