// Connection: an engine connection seen as a qerpc transport connection, so
// the event-loop server hands it to the same RPC layer as the TCP and UDP
// transports. It adds what the engine lacks: open/closed state with a close
// signal and a once-only close callback, an attribute, sequence numbers,
// traffic totals, stable address copies and an idle time-out run on a
// timing wheel.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "qerpc/qeloop/addr.h"
#include "qerpc/qeloop/engine.h"
#include "qerpc/qetcp/rpcconn.h"
#include "timingwheel/timingwheel.h"

namespace pellwin::qeloop {

class Connection;
using ConnectionPtr = std::shared_ptr<Connection>;
using CloseCallback = std::function<void(const ConnectionPtr&)>;

class Connection : public qetcp::RPCConn, public std::enable_shared_from_this<Connection> {
public:
    // Use NewConnection.
    Connection(LoopConnPtr conn, std::string ct, std::string connid, int64_t readTimeoutSec,
               timingwheel::TimingWheel* idleWheel);

    // The server calls it on every event of the connection.
    void UpdateActiveTime();
    // The engine hands a new object with every datagram: for "U" the address
    // copies follow it, for the other types they stay.
    void ResetConn(const LoopConnPtr& conn);
    // Close without the close callback.
    Status CloseNoCallcb();
    const std::string& GetConnid() const { return Connid; }
    Status SetCloseCB(CloseCallback cb);
    LoopConnPtr Conn() const;

    Status Close() override;
    Result<std::any> GetAttr() const override;
    int64_t GetCreateTime() const override { return createTime; }
    qetcp::LastActive GetLastActive() const override;
    qetcp::LiveSpeed GetLiveSpeed() const override { return {}; }
    bool GetReadRawPacket() const override { return ReadRawPacket.load() == 1; }
    uint64_t GetSeqID() override;
    qetcp::Speed GetSpeed() const override { return {readTotalsize.load(), writeTotalsize.load(), createTime}; }
    Result<uint32_t> GetState() const override { return state.load(); }
    ContextPtr HandleClose() const override { return Ctx; }
    bool IsClose() const override { return state.load() == qetcp::kStateClosed; }
    std::string LocalAddr() const override;
    std::string LogPre() const override { return Connid; }
    std::string LogPreShort() const override;
    Result<size_t> Read(uint8_t* buf, size_t n) override;
    std::string RemoteAddr() const override;
    Status SetAttr(std::any value) override;
    void SetAutoCrypt(bool on, const Bytes& key) override;
    // The idle check stands in for deadlines: these do nothing.
    Status SetDeadline(qetcp::Deadline) override { return Ok(); }
    Status SetReadDeadline(qetcp::Deadline) override { return Ok(); }
    void SetReadRawPacket(bool on) override { ReadRawPacket.store(on ? 1 : 0); }
    Status SetState(uint32_t s) override {
        state.store(s);
        return Ok();
    }
    Status SetWriteDeadline(qetcp::Deadline) override { return Ok(); }
    std::string String() const override;
    std::string Type() const override { return ct; }
    Result<size_t> Write(const uint8_t* buf, size_t n) override;

    bool AutoCrypt() const { return autoCrypt.load(); }
    Bytes FixAESKey() const;

    const std::string Connid;
    // Idle time-out, seconds; 0 or less: none.
    std::atomic<int64_t> ReadTimeout;
    const ContextPtr Ctx;

private:
    friend ConnectionPtr NewConnection(LoopConnPtr, const std::string&, const std::string&, int64_t,
                                       timingwheel::TimingWheel*);
    Status close(bool callback);
    void scheduleIdle(int64_t afterMs);
    void idleCheck();

    // Held exclusively by Write, Close and CloseNoCallcb; the close callback
    // runs under it.
    mutable std::shared_mutex lock;
    // conn and the address copies, never held across a callback, so the
    // close callback may still ask for the addresses.
    mutable std::mutex addrMu;
    LoopConnPtr conn;
    timingwheel::TimingWheel* const idleWheel;
    std::optional<Addr> localAddr;
    std::optional<Addr> remoteAddr;
    const std::string ct;
    mutable std::mutex fieldsMu;  // attr, closecb, fixAESKey
    std::any attr;
    bool hasAttr = false;
    std::atomic<uint32_t> state{qetcp::kStateOpen};
    CloseCallback closecb;
    bool callclosecb = false;
    std::atomic<uint64_t> seqid{0};
    std::atomic<int64_t> readTotalsize{0};
    std::atomic<int64_t> writeTotalsize{0};
    const int64_t createTime;
    // Of the last activity. Kept in milliseconds (the check works in whole
    // seconds of it), so a connection is never closed up to a second early.
    std::atomic<int64_t> activeTimeMs{0};
    std::atomic<int64_t> lastReadms{0};
    std::atomic<int64_t> lastWritems{0};
    std::atomic<bool> autoCrypt{true};
    Bytes fixAESKey;
    std::atomic<int32_t> ReadRawPacket{0};
};

// State 3, created now, a fresh close signal, no close callback, AutoCrypt
// on, address copies from the engine connection. With a time-out above 0 and
// a wheel it is active now and checked for idleness after that many seconds.
ConnectionPtr NewConnection(LoopConnPtr conn, const std::string& ct, const std::string& connid,
                            int64_t readTimeoutSec, timingwheel::TimingWheel* idleWheel);

}  // namespace pellwin::qeloop
