// TCPCliConn: the qerpc client over TCP or TLS. A connection loop dials,
// sends heartbeats and reconnects; one reader per transport connection
// hands answers of waiting calls over itself and routes every other packet
// (on the shared client pool by default); Invoke matches answers to
// requests by the process-wide sequence number.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "qerpc/clientcore.h"
#include "qerpc/qetcp/client.h"
#include "qerpc/pooljobs.h"
#include "qerpc/taskgroup.h"
#include "qerpc/workerpool.h"

namespace pellwin::qerpc {

// The on-connect callback, run on a task of its own after every connection.
using tcpCliCallBack = std::function<void(const RPCCliConnPtr&)>;

class TCPCliConn : public RPCCliConn, public ClientCallbackSet, public std::enable_shared_from_this<TCPCliConn> {
public:
    // Use Dail or DailNoReconn.
    TCPCliConn(std::string url, qetcp::TLSClientConfig tls, ServicePtr svc, std::chrono::milliseconds dialTimeout,
               tcpCliCallBack onConnect, bool autoReconnection);
    ~TCPCliConn() override;

    // How long Invoke waits for an answer, ms (default 3000).
    std::atomic<int64_t> SyncWriteTimeoutMs{3000};

    // Sets stopDail and cancels the client; the loop then ends and closes
    // the transport connection. Does not wait.
    Status Close() override;
    Status SetCloseCB(qetcp::CloseCallback cb) { return cli_.SetCloseCB(std::move(cb)); }

    void SetHB(int sec);
    int GetHB() const { return hbSec_.load(); }
    void SetReadTimeout(int sec);
    int GetReadTimeout() const { return readTimeout_.load(); }
    void SetInterval(int sec);
    int GetInterval() const { return intervalSec_.load(); }
    void SetAutoHB(bool on) override { autohb_.store(on); }
    void SetautoClose(bool on) override { autoClose_.store(on); }
    void SetautoReconnection(bool on) { autoReconnection_.store(on); }
    void SetRunTK(bool on) { runGo_.store(on); }
    void SetCrypt(uint8_t cipher) override { cryptType_.store(cipher); }
    uint8_t GetCrypt() const override { return cryptType_.load(); }
    void SetFixAESKey(const Bytes& key) override { fixAESKey_.Set(key); }
    Bytes GetFixAESKey() const override { return fixAESKey_.Get(); }
    void SetWakeupCB(WakeupCallBack cb) override { setWakeup(std::move(cb)); }

    Result<InvokeAnswer> Invoke(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req) override;
    Status InvokeAsync(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req) override;
    Result<uint64_t> InvokeAsyncAdv(const ContextPtr& ctx, uint64_t cmdID,
                                    const google::protobuf::Message& req) override;
    // Invoke with an extension: a write failure leaves the transport open
    // even with autoClose; a time-out closes it as Invoke's does.
    Result<InvokeAnswer> InvokeWithCmdExt(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                                          const CmdExtPtr& ext) override;
    Status InvokeAsyncWithCmdExt(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                                 const CmdExtPtr& ext) override;
    // Passes on a packet built elsewhere under a number of the transport's
    // own 16-bit counter; the answer comes back undecoded with the packet's
    // own number restored.
    Result<CmdPacketPtr> InvokeCmd(const ContextPtr& ctx, packets::CmdPacket& pkt, const CmdExtPtr& ext);

    // The registry's operations, on the client's registry.
    void RegisterService(ServiceDesc& desc, std::any controller) { svc_->RegisterService(desc, std::move(controller)); }
    void UnRegService(uint64_t cmdID) { svc_->UnRegService(cmdID); }
    ServiceDesc* GetService(uint64_t cmdID) const { return svc_->GetService(cmdID); }
    std::vector<ServiceDesc*> GetAllService() const { return svc_->GetAllService(); }
    int Length() const { return svc_->Length(); }

    // The transport client and its operations.
    qetcp::ClientConn& Transport() { return cli_; }
    Status Connect() { return cli_.Connect(); }
    Status Disconnect() { return cli_.Disconnect(); }
    Status Reconnect(int delaySec) { return cli_.Reconnect(delaySec); }
    Result<std::any> GetAttr() const override { return cli_.GetAttr(); }
    int64_t GetCreateTime() const override { return cli_.GetCreateTime(); }
    LastActive GetLastActive() const override { return cli_.GetLastActive(); }
    LiveSpeed GetLiveSpeed() const override { return cli_.GetLiveSpeed(); }
    uint64_t GetSeqID() override { return cli_.GetSeqID(); }
    Speed GetSpeed() const override { return cli_.GetSpeed(); }
    Result<uint32_t> GetState() const override { return cli_.GetState(); }
    ContextPtr HandleClose() const override { return cli_.HandleClose(); }
    bool IsClose() const override { return cli_.IsClose(); }
    std::string LocalAddr() const override { return cli_.LocalAddr(); }
    std::string LogPre() const override { return cli_.LogPre(); }
    std::string LogPreShort() const override { return cli_.LogPreShort(); }
    Result<size_t> Read(uint8_t* buf, size_t n) override { return cli_.Read(buf, n); }
    std::string RemoteAddr() const override { return cli_.RemoteAddr(); }
    Status SetAttr(std::any value) override { return cli_.SetAttr(std::move(value)); }
    void SetAutoCrypt(bool on, const Bytes& key) override { cli_.SetAutoCrypt(on, key); }
    Status SetDeadline(Deadline t) override { return cli_.SetDeadline(t); }
    Status SetReadDeadline(Deadline t) override { return cli_.SetReadDeadline(t); }
    Status SetState(uint32_t state) override { return cli_.SetState(state); }
    Status SetWriteDeadline(Deadline t) override { return cli_.SetWriteDeadline(t); }
    std::string String() const override { return cli_.String(); }
    std::string Type() const override { return cli_.Type(); }
    Result<size_t> Write(const uint8_t* buf, size_t n) override { return cli_.Write(buf, n); }

    // Starts the connection loop and waits for the first attempt's result.
    Status Start();

private:
    // The once-only close step of one transport connection.
    struct CloseStep {
        std::string name;
        std::atomic<bool> done{false};
    };
    using CloseStepPtr = std::shared_ptr<CloseStep>;

    void loop();
    void reader(qetcp::ConnectionPtr conn, CloseStepPtr step);
    void runCloseStep(CloseStep& step);
    void handlePacket(const std::shared_ptr<packets::QEPacket>& pkt, const qetcp::ConnectionPtr& conn, bool preHooked);
    RequestForm requestForm(CmdExtPtr ext) const;
    Result<InvokeAnswer> invoke(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                                CmdExtPtr ext, bool closeOnWriteFailure);
    Result<uint64_t> invokeAsyncAdv(uint64_t cmdID, const google::protobuf::Message& req, CmdExtPtr ext);

    ContextPtr ctx_;
    std::atomic<int> hbSec_{60};
    std::atomic<int> readTimeout_{180};
    std::atomic<int> intervalSec_{3};
    qetcp::ClientConn cli_;
    ServicePtr svc_;
    WorkerPool& wp_;
    Channel<std::optional<Error>> firstResult_{2};
    bool isFirst_ = true;  // the loop's own
    SafeChannel pending_;
    std::atomic<uint8_t> cryptType_{3};
    const uint8_t messageType_ = packets::kTypePBBin;
    SendKey fixAESKey_;
    std::atomic<bool> autohb_{true};
    std::atomic<bool> stopDail_{false};
    std::atomic<bool> autoClose_{true};
    std::atomic<bool> autoReconnection_;
    std::atomic<bool> runGo_{true};
    tcpCliCallBack onConnect_;
    TaskGroup tasks_;
    PoolJobs routes_;  // packets routed on the client pool
};

using TCPCliConnPtr = std::shared_ptr<TCPCliConn>;

// A client with the defaults (heartbeat 60 s, read 180 s, interval 3 s,
// answers 3000 ms, cipher 3) whose loop reconnects after every loss; returns
// it with the first attempt's result. TLS settings: see qetcp::TLSClientConfig.
Result<TCPCliConnPtr> Dail(const std::string& url, const qetcp::TLSClientConfig& tls, ServicePtr svc,
                           std::chrono::milliseconds dialTimeout, tcpCliCallBack onConnect);
// The same; a failed first attempt or a later loss ends the loop.
Result<TCPCliConnPtr> DailNoReconn(const std::string& url, const qetcp::TLSClientConfig& tls, ServicePtr svc,
                                   std::chrono::milliseconds dialTimeout, tcpCliCallBack onConnect);

}  // namespace pellwin::qerpc
