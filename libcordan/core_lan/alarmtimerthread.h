#pragma once
// The one thread that owns the alarm timers of every LAN device. Device
// threads (the client's workers, the protocol libraries' receive threads)
// have no event loop of their own, so the timers live on this thread, which
// runs one for the whole process, and every timer is touched there only.
// Callers hand over requests through a queue under a std::mutex; the
// thread's event dispatcher is only woken, so nothing crosses through Qt's
// own event queue.
//
// A timer is single-shot. Its expiry runs on this thread with the token of
// the start that armed it, so a caller can tell a stale expiry (one whose
// start was followed by a stop or another start) from a current one.
// Timers fire only while the process has a QCoreApplication.
#include <cstdint>
#include <functional>
#include <vector>

class AlarmTimerThread {
public:
    using Expiry = std::function<void(uint64_t token)>;

    // Started on first use, stopped at process exit.
    static AlarmTimerThread& instance();

    // A new idle timer; its id names it in the calls below.
    int add(Expiry expiry);
    // (Re)arms the timer for intervalMs; a running timer starts over.
    void start(int id, int intervalMs, uint64_t token);
    void stop(int id);
    // Removes the timers. When this returns, none of their expiries runs or
    // will run; from an expiry on the timer thread itself, none will run.
    void remove(const std::vector<int>& ids);

    AlarmTimerThread(const AlarmTimerThread&) = delete;
    AlarmTimerThread& operator=(const AlarmTimerThread&) = delete;

private:
    class Loop;
    AlarmTimerThread();
    ~AlarmTimerThread() = default;

    Loop* loop_;
};
