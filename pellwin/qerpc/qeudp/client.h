// ClientConn: the UDP transport client. It owns (or, for the P2P code,
// wraps) one current Connection and answers every Connection operation by
// forwarding it there; before the first Connect there is none ("not init
// Connection").
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "qerpc/qeudp/connection.h"

namespace pellwin::qeudp {

class ClientConn : public qetcp::RPCConn {
public:
    // NewClientConn: the address and read time-out; no socket yet.
    ClientConn(std::string addr, int64_t readTimeoutSec);
    // MakeClientConn: the same around an existing connection.
    ClientConn(ConnectionPtr conn, std::string addr, int64_t readTimeoutSec);
    ~ClientConn() override;

    // A socket connected to addr (IPv4) becomes the current connection,
    // replacing the previous one.
    Status Connect();
    Status Disconnect();
    // Closes the current connection (its error ignored), then Connect.
    Status Reconnect();

    ConnectionPtr Current() const;
    // The client's own signal: the parent of the connections it makes.
    const ContextPtr& Ctx() const { return ctx_; }
    void Cancel() { ctx_->Cancel(); }
    const std::string& Addr() const { return addr_; }
    int64_t ReadTimeoutSec() const { return readTimeout_; }
    Status SetCloseCB(CloseCallback cb);

    Status Close() override;
    Result<std::any> GetAttr() const override;
    int64_t GetCreateTime() const override;
    qetcp::LastActive GetLastActive() const override;
    qetcp::LiveSpeed GetLiveSpeed() const override;
    bool GetReadRawPacket() const override;
    uint64_t GetSeqID() override;
    qetcp::Speed GetSpeed() const override;
    Result<uint32_t> GetState() const override;
    ContextPtr HandleClose() const override;
    bool IsClose() const override;
    std::string LocalAddr() const override;
    std::string LogPre() const override;
    std::string LogPreShort() const override;
    Result<size_t> Read(uint8_t* buf, size_t n) override;
    std::string RemoteAddr() const override;
    Status SetAttr(std::any value) override;
    void SetAutoCrypt(bool on, const Bytes& key) override;
    Status SetDeadline(qetcp::Deadline t) override;
    Status SetReadDeadline(qetcp::Deadline t) override;
    void SetReadRawPacket(bool on) override;
    Status SetState(uint32_t state) override;
    Status SetWriteDeadline(qetcp::Deadline t) override;
    std::string String() const override;
    std::string Type() const override { return "U"; }
    Result<size_t> Write(const uint8_t* buf, size_t n) override;

private:
    mutable std::mutex mu_;
    ConnectionPtr conn_;
    const ContextPtr ctx_;
    const std::string addr_;
    const int64_t readTimeout_;
};

using ClientConnPtr = std::shared_ptr<ClientConn>;

inline ClientConnPtr NewClientConn(const std::string& addr, int64_t readTimeoutSec) {
    return std::make_shared<ClientConn>(addr, readTimeoutSec);
}
inline ClientConnPtr MakeClientConn(ConnectionPtr conn, const std::string& addr, int64_t readTimeoutSec) {
    return std::make_shared<ClientConn>(std::move(conn), addr, readTimeoutSec);
}

}  // namespace pellwin::qeudp
