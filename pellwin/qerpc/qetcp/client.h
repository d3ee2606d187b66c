// ClientConn: dials a "tcp" or "tls" URL and can drop and redial. It answers
// every Connection operation by forwarding it to its current connection;
// before the first successful Connect there is none ("not init Connection").
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "qerpc/qetcp/connection.h"
#include "qerpc/qetcp/tlsconfig.h"
#include "qerpc/qetcp/url.h"

namespace pellwin::qetcp {

class ClientConn : public RPCConn {
public:
    ClientConn(std::string url, TLSClientConfig tls, std::chrono::milliseconds dialTimeout);

    // Refused while the current connection is open; otherwise dials anew.
    Status Connect();
    // State 0 on the current connection, then its Close.
    Status Disconnect();
    // Disconnect (when connected), sleep `delaySec` when above 0, Connect.
    Status Reconnect(int delaySec);

    ConnectionPtr Current() const;
    Status SetCloseCB(CloseCallback cb);
    const std::string& URLText() const { return url_; }

    Status Close() override;
    Result<std::any> GetAttr() const override;
    int64_t GetCreateTime() const override;
    LastActive GetLastActive() const override;
    LiveSpeed GetLiveSpeed() const override;
    bool GetReadRawPacket() const override;
    uint64_t GetSeqID() override;
    Speed GetSpeed() const override;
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
    Status SetDeadline(Deadline t) override;
    Status SetReadDeadline(Deadline t) override;
    void SetReadRawPacket(bool on) override;
    Status SetState(uint32_t state) override;
    Status SetWriteDeadline(Deadline t) override;
    std::string String() const override;
    std::string Type() const override;
    Result<size_t> Write(const uint8_t* buf, size_t n) override;

private:
    Result<std::unique_ptr<NetStream>> dial(const URL& u);

    mutable std::mutex curMu_;
    ConnectionPtr conn_;
    std::mutex connectMu_;
    const std::string url_;
    const TLSClientConfig tls_;
    std::shared_ptr<boost::asio::ssl::context> tlsCtx_;  // connectMu_
    const std::chrono::milliseconds dialTimeout_;
};

// A connected TCP socket to host:port within the time-out (0: no limit),
// keep-alive off. Errors read as Go's dialer writes them.
Result<tcp::socket> DialTCP(const std::string& address, std::chrono::milliseconds timeout);

}  // namespace pellwin::qetcp
