#pragma once
// The one thread that runs the alarm timers of a runtime's LAN devices.
// Device threads (the client's workers, the protocol libraries' receive
// threads) have no event loop of their own, so the timers expire on this
// thread, on the runtime's clock. Callers change the timers under a
// std::mutex; the thread sleeps until the next expiry or a change.
//
// A timer is single-shot. Its expiry runs on this thread with the token of
// the start that armed it, so a caller can tell a stale expiry (one whose
// start was followed by a stop or another start) from a current one.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core_base/cordan_global.h"
#include "core_lan/alarmclock.h"

class CORDAN_EXPORT AlarmTimerThread {
public:
    using Expiry = std::function<void(uint64_t token)>;

    // The default runtime's.
    static AlarmTimerThread& instance();

    explicit AlarmTimerThread(AlarmClock clock = AlarmClock::system());
    // Ends the thread; no expiry runs afterwards.
    ~AlarmTimerThread();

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
    struct Entry {
        Expiry expiry;
        uint64_t token = 0;
        uint64_t dueMs = 0;
        bool armed = false;
    };

    void run();
    // The armed timer due first, when it is due; 0 for none. The caller
    // holds mutex_; `wait` gets what is left to its due time (or -1).
    int dueTimer(int64_t& waitMs);

    AlarmClock clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<int, Entry> entries_;
    int nextId_ = 1;
    int running_ = 0;  // the timer whose expiry runs now, 0 for none
    bool stopping_ = false;
    std::thread thread_;
};
