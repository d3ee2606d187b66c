// Connection: the UDP transport connection. A client connection owns a
// connected socket; a virtual connection is one remote address seen by a
// UDPServer, fed by the server's read task and sending through its write
// task. Both read and write whole datagrams; a zero-length datagram reads
// as the end of data, since UDP has no other.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "baselib/common/channel.h"
#include "qerpc/qetcp/connbook.h"
#include "qerpc/qeudp/udpsocket.h"
#include "qerpc/qetcp/rpcconn.h"

namespace pellwin::qeudp {

using qetcp::CloseCallback;

// While on, new connections keep live-speed windows; this module's own
// switch, off until the agent's start-up turns it on.
void SetRealFlag(bool on);
bool RealFlag();

constexpr size_t kRecvQueueSize = 2048;

class Connection;

// An entry of a server's send queue: a private copy and where it goes;
// `pending` is the sending connection's count of its entries queued.
struct sendPkg {
    Bytes data;
    udp::endpoint addr;
    std::shared_ptr<std::atomic<int>> pending;
};

// Datagrams one virtual connection may have in its server's send queue: a
// peer flooded with answers it does not read loses the rest, and the
// other peers' answers do not wait behind them.
constexpr int kSendShare = 256;

// An entry of a server's close queue: the key and the connection closed, so
// that a key a newer connection holds stays.
struct closeNote {
    std::string addr;
    std::weak_ptr<Connection> conn;
};

// One entry of a connection's datagram queue; `wake` marks where a reader
// was asked to stop (see WakeReader).
struct recvItem {
    Bytes data;
    bool wake = false;
};

// What a Read returns when it reached a WakeReader mark.
Error ReadWoken();
inline bool IsReadWoken(const Error& e) { return e == ReadWoken(); }

using SendQueue = Channel<sendPkg>;
using CloseQueue = Channel<closeNote>;

class Connection : public qetcp::RPCConn, public std::enable_shared_from_this<Connection> {
public:
    // Use NewConnection.
    Connection(const ContextPtr& parent, UDPSocketPtr socket, std::optional<udp::endpoint> remote,
               int64_t readTimeoutSec, std::shared_ptr<SendQueue> sendChan, std::shared_ptr<CloseQueue> closeChan);

    Status Close() override;
    Result<std::any> GetAttr() const override { return book_.GetAttr(); }
    int64_t GetCreateTime() const override { return book_.CreateTime(); }
    qetcp::LastActive GetLastActive() const override;
    qetcp::LiveSpeed GetLiveSpeed() const override { return book_.GetLiveSpeed(); }
    bool GetReadRawPacket() const override { return readRawPacket_.load() == 1; }
    uint64_t GetSeqID() override { return book_.NextSeqID(); }
    qetcp::Speed GetSpeed() const override { return book_.GetSpeed(); }
    Result<uint32_t> GetState() const override { return state_.load(); }
    ContextPtr HandleClose() const override { return ctx_; }
    bool IsClose() const override { return state_.load() == qetcp::kStateClosed; }
    std::string LocalAddr() const override { return socket_->LocalAddr(); }
    std::string LogPre() const override;
    std::string LogPreShort() const override;
    Result<size_t> Read(uint8_t* buf, size_t n) override;
    std::string RemoteAddr() const override;
    Status SetAttr(std::any value) override { return book_.SetAttr(std::move(value)); }
    void SetAutoCrypt(bool on, const Bytes& key) override { book_.SetAutoCrypt(on, key); }
    // Reads are bounded by readTimeoutSec instead; writes are not bounded.
    Status SetDeadline(qetcp::Deadline) override { return Ok(); }
    Status SetReadDeadline(qetcp::Deadline) override { return Ok(); }
    void SetReadRawPacket(bool on) override { readRawPacket_.store(on ? 1 : 0); }
    Status SetState(uint32_t state) override;
    Status SetWriteDeadline(qetcp::Deadline) override { return Ok(); }
    std::string String() const override;
    std::string Type() const override { return "U"; }
    Result<size_t> Write(const uint8_t* buf, size_t n) override;

    Status SetCloseCB(CloseCallback cb);
    // True for a client connection (its own socket), false for a virtual one.
    bool Connected() const { return !remote_.has_value(); }
    const ContextPtr& Ctx() const { return ctx_; }
    bool AutoCrypt() const { return book_.AutoCrypt(); }
    Bytes FixAESKey() const { return book_.FixAESKey(); }
    int64_t ReadTimeoutSec() const { return readTimeoutSec_; }
    const UDPSocketPtr& Socket() const { return socket_; }

    // The server's read task: queues a private copy of a datagram; false
    // when the queue is full. A closed connection drops it quietly. A
    // datagram queued calls the datagram callback, on the read task.
    bool Deliver(Bytes datagram);
    // What a server that reads this connection without a task of its own
    // is told when a datagram has been queued; it must not block.
    void SetDatagramCB(std::function<void()> cb);
    // Datagrams queued and not yet read.
    size_t Queued() const { return recvChan_.Len(); }
    // Datagrams written past this connection's share of the send queue,
    // and so not sent.
    uint64_t SendsDropped() const { return sendsDropped_.load(); }
    // Virtual connection: the Read that reaches this point of the queue
    // returns ReadWoken() instead of waiting, so that a reader told to stop
    // leaves later datagrams unread. A client connection: nothing.
    void WakeReader();

private:
    Result<size_t> readVirtual(uint8_t* buf, size_t n);

    const ContextPtr pctx_;
    const ContextPtr ctx_;
    mutable std::mutex lock_;  // Close, and writes of a client connection
    const UDPSocketPtr socket_;
    const std::optional<udp::endpoint> remote_;
    Channel<recvItem> recvChan_{kRecvQueueSize};
    const std::shared_ptr<SendQueue> sendChan_;
    const std::shared_ptr<CloseQueue> closeChan_;
    const std::shared_ptr<std::atomic<int>> pendingSends_ = std::make_shared<std::atomic<int>>(0);
    std::atomic<uint64_t> sendsDropped_{0};
    qetcp::ConnBook book_;
    mutable std::mutex fieldsMu_;  // closecb_, datagramcb_
    std::atomic<uint32_t> state_{qetcp::kStateOpen};
    CloseCallback closecb_;
    std::function<void()> datagramcb_;
    bool callclosecb_ = false;
    const int64_t readTimeoutSec_;
    std::atomic<int32_t> readRawPacket_{0};
};

using ConnectionPtr = std::shared_ptr<Connection>;

// State 3, created now, a signal derived from `parent`, an empty datagram
// queue, no close callback, AutoCrypt on. `remote` absent: a client connection.
ConnectionPtr NewConnection(const ContextPtr& parent, UDPSocketPtr socket, std::optional<udp::endpoint> remote,
                            int64_t readTimeoutSec, std::shared_ptr<SendQueue> sendChan,
                            std::shared_ptr<CloseQueue> closeChan);

}  // namespace pellwin::qeudp
