// RPCConn: how the RPC layer, its handlers and callbacks see any transport
// connection (TCP and TLS here; UDP and event-loop connections implement it
// too). It is a byte Reader and Writer for the packet readers and writers.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/context.h"
#include "baselib/common/io.h"
#include "baselib/common/result.h"

namespace pellwin::qetcp {

// Deadlines are steady-clock instants; the default value means none.
using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
constexpr Deadline kNoDeadline{};

constexpr uint32_t kStateOpen = 3;
constexpr uint32_t kStateClosed = 0;

// Totals since creation.
struct Speed {
    int64_t readTotal = 0;
    int64_t writeTotal = 0;
    int64_t createMs = 0;
};

// Bytes of the live windows and the time stamps (ms) of their oldest samples.
struct LiveSpeed {
    int64_t recvBytes = 0;
    int64_t sendBytes = 0;
    int64_t recvOldestMs = 0;
    int64_t sendOldestMs = 0;
};

struct LastActive {
    int64_t readMs = 0;
    int64_t writeMs = 0;
};

class RPCConn : public Reader, public Writer {
public:
    ~RPCConn() override = default;

    // In slot order.
    virtual Status Close() = 0;
    virtual Result<std::any> GetAttr() const = 0;
    virtual int64_t GetCreateTime() const = 0;
    virtual LastActive GetLastActive() const = 0;
    virtual LiveSpeed GetLiveSpeed() const = 0;
    virtual bool GetReadRawPacket() const = 0;
    virtual uint64_t GetSeqID() = 0;
    virtual Speed GetSpeed() const = 0;
    virtual Result<uint32_t> GetState() const = 0;
    // Fires when the connection is closed.
    virtual ContextPtr HandleClose() const = 0;
    virtual bool IsClose() const = 0;
    virtual std::string LocalAddr() const = 0;
    virtual std::string LogPre() const = 0;
    virtual std::string LogPreShort() const = 0;
    Result<size_t> Read(uint8_t* buf, size_t n) override = 0;
    virtual std::string RemoteAddr() const = 0;
    virtual Status SetAttr(std::any value) = 0;
    virtual void SetAutoCrypt(bool on, const Bytes& key) = 0;
    virtual Status SetDeadline(Deadline t) = 0;
    virtual Status SetReadDeadline(Deadline t) = 0;
    virtual void SetReadRawPacket(bool on) = 0;
    virtual Status SetState(uint32_t state) = 0;
    virtual Status SetWriteDeadline(Deadline t) = 0;
    virtual std::string String() const = 0;
    virtual std::string Type() const = 0;
    Result<size_t> Write(const uint8_t* buf, size_t n) override = 0;
};

using RPCConnPtr = std::shared_ptr<RPCConn>;

// Called once, by the first Close, with the connection being closed.
using CloseCallback = std::function<void(const RPCConnPtr&)>;

// The text of every operation on a connection that does not exist.
inline Error NotInitConnection() { return Error("not init Connection"); }

}  // namespace pellwin::qetcp
