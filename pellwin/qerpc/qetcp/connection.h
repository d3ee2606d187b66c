// Connection: one stream socket (TCP or TLS) with an open/closed state, one
// opaque attribute, a once-only close callback, a packet sequence counter
// and traffic figures. One task reads; any task writes, one frame at a time.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "qerpc/qetcp/connbook.h"
#include "qerpc/qetcp/netstream.h"
#include "qerpc/qetcp/rpcconn.h"

namespace pellwin::qetcp {

// While on, new connections keep live-speed windows. Off by default; the
// agent's start-up turns it on before any connection is made.
void SetRealFlag(bool on);
bool RealFlag();

class Connection : public RPCConn, public std::enable_shared_from_this<Connection> {
public:
    // Use NewConnection.
    Connection(std::unique_ptr<NetStream> socket, std::string ct);
    ~Connection() override;

    Status Close() override;
    Result<std::any> GetAttr() const override;
    int64_t GetCreateTime() const override { return book_.CreateTime(); }
    LastActive GetLastActive() const override;
    LiveSpeed GetLiveSpeed() const override;
    bool GetReadRawPacket() const override { return readRawPacket_.load() == 1; }
    uint64_t GetSeqID() override { return book_.NextSeqID(); }
    Speed GetSpeed() const override { return book_.GetSpeed(); }
    Result<uint32_t> GetState() const override { return state_.load(); }
    ContextPtr HandleClose() const override { return std::atomic_load(&ctx_); }
    bool IsClose() const override { return state_.load() == kStateClosed; }
    std::string LocalAddr() const override { return socket_->LocalAddr(); }
    std::string LogPre() const override;
    std::string LogPreShort() const override;
    Result<size_t> Read(uint8_t* buf, size_t n) override;
    std::string RemoteAddr() const override { return socket_->RemoteAddr(); }
    Status SetAttr(std::any value) override;
    void SetAutoCrypt(bool on, const Bytes& key) override { book_.SetAutoCrypt(on, key); }
    Status SetDeadline(Deadline t) override;
    Status SetReadDeadline(Deadline t) override;
    void SetReadRawPacket(bool on) override { readRawPacket_.store(on ? 1 : 0); }
    Status SetState(uint32_t state) override;
    Status SetWriteDeadline(Deadline t) override;
    std::string String() const override;
    std::string Type() const override;
    Result<size_t> Write(const uint8_t* buf, size_t n) override;

    Status SetCloseCB(CloseCallback cb);
    Status SetCT(const std::string& ct);
    // A fresh close signal, a child of `parent`: it also fires when the parent
    // does, and at once when the connection is already closed.
    void NewCloseSignal(const ContextPtr& parent);

    // Whether the RPC layer encrypts and decrypts this connection's packets.
    bool AutoCrypt() const { return book_.AutoCrypt(); }
    // The connection key; empty: the library's default key.
    Bytes FixAESKey() const { return book_.FixAESKey(); }
    NetStream& Socket() { return *socket_; }

private:
    mutable std::mutex lock_;  // Write and Close
    std::unique_ptr<NetStream> socket_;
    mutable std::mutex fieldsMu_;  // ct_, closecb_
    std::string ct_;
    std::atomic<uint32_t> state_{kStateOpen};
    ContextPtr ctx_;
    CloseCallback closecb_;
    bool callclosecb_ = false;
    ConnBook book_;
    std::atomic<int32_t> readRawPacket_{0};
    std::atomic<Deadline::rep> readDeadline_{0};
    std::atomic<Deadline::rep> writeDeadline_{0};
};

using ConnectionPtr = std::shared_ptr<Connection>;

// State 3, created now, a fresh close signal, no callback, AutoCrypt on.
ConnectionPtr NewConnection(std::unique_ptr<NetStream> socket, const std::string& ct);

}  // namespace pellwin::qetcp
