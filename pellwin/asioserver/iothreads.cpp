#include "asioserver/iothreads.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>

namespace pellwin::asioserver {

namespace asio = boost::asio;

Lane::Lane(int threads) : threads_(std::max(threads, 1)), io_(threads_) {}

asio::any_io_executor Lane::ConnectionExecutor() {
    if (threads_ > 1) return asio::make_strand(io_);
    return io_.get_executor();
}

bool Lane::Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> l(mu_);
    if (drained_) return false;
    asio::post(io_, std::move(fn));
    return true;
}

void Lane::markDrained() {
    std::lock_guard<std::mutex> l(mu_);
    drained_ = true;
}

void Lane::run() {
    io_.run();
    if (running_.fetch_sub(1) != 1) return;
    markDrained();
    // Work handed over just before the end still runs, on the last thread out.
    io_.restart();
    io_.poll();
}

IoThreads::IoThreads(int lanes, int threadsPerLane) {
    const int n = std::max(lanes, 1);
    for (int i = 0; i < n; ++i) {
        lanes_.push_back(std::make_shared<Lane>(threadsPerLane));
        guards_.emplace_back(asio::make_work_guard(lanes_.back()->Io()));
    }
}

IoThreads::~IoThreads() {
    Release();
    Join();
}

void IoThreads::Start() {
    if (started_) return;
    started_ = true;
    for (auto& lane : lanes_) {
        lane->running_.store(lane->Threads());
        for (int t = 0; t < lane->Threads(); ++t) threads_.emplace_back([lane] { lane->run(); });
    }
}

void IoThreads::Release() {
    std::lock_guard<std::mutex> l(guardsMu_);
    for (auto& g : guards_) g.reset();
}

void IoThreads::Join() {
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    // Lanes that never ran refuse work as well.
    if (!started_)
        for (auto& lane : lanes_) lane->markDrained();
}

}  // namespace pellwin::asioserver
