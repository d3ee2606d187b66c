// The heartbeat watchdog of one camera connection: a ConnHB request every
// interval; the round trip and the camera's clock difference from each
// answer; too many beats unanswered in a row, or too long since the last
// answer, and the connection is declared dead (once).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include "qerpc/rpccliconn.h"
#include "qerpc/taskgroup.h"

namespace pellwin::uauser {

struct HeartbeatSettings {
    int64_t hbms = 500;
    int failhb = 38;
    int64_t failms = 19000;
    // Off: the task only waits for the link to be lost.
    bool beats = true;
};

class Heartbeat : public std::enable_shared_from_this<Heartbeat> {
public:
    using DeadFunc = std::function<void(const std::string& why)>;

    Heartbeat(qerpc::RPCCliConnPtr conn, HeartbeatSettings s, std::string name, DeadFunc dead);
    ~Heartbeat();

    void Start();
    // Ends the task and waits for it, unless called from the task itself
    // (a watchdog that closes its own connection).
    void Stop();

    // The transport went away; the task reports it at once. Only sets a
    // flag, so it may run under the transport's own lock.
    void LinkLost();

    int64_t RTT() const { return rtt_.load(); }
    // The camera's clock minus ours, ms, from the last answer.
    int64_t ClockDiff() const { return clockDiff_.load(); }
    uint64_t Answers() const { return answers_.load(); }

    // The round trip of an answer echoing `sentMs` received at `nowMs`;
    // never below 0 (a camera may echo anything).
    static int64_t RoundTrip(int64_t sentMs, int64_t nowMs);

private:
    void run();
    // False when stopped or the link was lost meanwhile.
    bool sleepFor(std::chrono::milliseconds d);
    void logAnswer(int64_t rtt, int64_t nowMs);

    const qerpc::RPCCliConnPtr conn_;
    const HeartbeatSettings s_;
    const std::string name_;
    const DeadFunc dead_;
    std::atomic<int64_t> rtt_{0};
    std::atomic<int64_t> clockDiff_{0};
    std::atomic<uint64_t> answers_{0};
    int64_t lastLogMs_ = 0;  // the task's own
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    bool lost_ = false;
    bool started_ = false;
    // The task holds the watchdog: when it drops the last reference, the
    // group lets it end without a thread to join.
    qerpc::TaskGroup task_;
};

}  // namespace pellwin::uauser
