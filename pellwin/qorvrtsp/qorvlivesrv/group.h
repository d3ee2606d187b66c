// SessionGroup: the live sessions of a server by id, and the idle check
// that closes sessions nobody watches.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "cmap/syncmap.h"
#include "qorvrtsp/qorvlivesrv/session.h"

namespace pellwin::qorvlivesrv {

// The idle check's time: now in Unix seconds, and the wait between checks.
class IdleClock {
public:
    virtual ~IdleClock() = default;
    virtual int64_t NowUnix() = 0;
    // Waits one cycle, or less once Interrupt was called.
    virtual void Sleep(std::chrono::milliseconds cycle) = 0;
    virtual void Interrupt() = 0;
};

// The wall clock, with an interruptible wait.
class SystemIdleClock : public IdleClock {
public:
    int64_t NowUnix() override;
    void Sleep(std::chrono::milliseconds cycle) override;
    void Interrupt() override;

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool interrupted_ = false;
};

class SessionGroup {
public:
    // Sessions are made on `srv` with `defaults` applied first.
    explicit SessionGroup(EnginePtr srv, SessionOptions defaults = {});
    ~SessionGroup();  // Stop
    SessionGroup(const SessionGroup&) = delete;
    SessionGroup& operator=(const SessionGroup&) = delete;

    // A session stored under the id is closed first (its viewers end).
    Result<SessionPtr> CreateSession(const std::string& id, const std::string& path, SessionOptions opts = {});
    std::pair<SessionPtr, bool> GetSession(const std::string& id) const;
    // The stored session whatever the path, else CreateSession.
    Result<SessionPtr> SessionReady(const std::string& id, const std::string& path, SessionOptions opts = {});
    // One caller takes the session out and closes it.
    void CloseSession(const std::string& id);
    void RangeSession(const std::function<void(const std::string&, const SessionPtr&)>& fn) const;
    // The engine's viewers of the session's stream.
    bool SessionHasSub(const std::string& id) const;
    // Push into the session of the id; an empty error when there is none.
    Status WritePacket(const std::string& id, const AVPacketPtr& av);

    // Before AutoCloseSession; the wall clock by default.
    void SetClock(std::shared_ptr<IdleClock> clock);
    // Starts the idle check on its own thread.
    void AutoCloseSession(std::chrono::milliseconds cycle, std::chrono::milliseconds life);
    // Ends the idle check and joins it.
    void Stop();
    // The check's loop, run by the thread AutoCloseSession starts.
    void CheckAutoClose();
    // One pass of the check at `now`.
    void CheckOnce(int64_t now);

    cmap::SyncMap<std::string, SessionPtr> Group;
    const EnginePtr Srv;

private:
    const SessionOptions defaults_;
    std::mutex createMu_;  // a create replaces what it found, alone
    std::shared_ptr<IdleClock> clock_;
    std::atomic<bool> autoClose{false};
    std::chrono::milliseconds autoCloseCycle{1000};
    std::chrono::milliseconds autoCloseLife{3000};
    std::mutex threadMu_;
    std::thread checker_;
};

}  // namespace pellwin::qorvlivesrv
