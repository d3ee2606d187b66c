// UDPCliConn: the qerpc client over UDP, one transport connection for its
// whole life (no reconnection). DailUDP clients send heartbeats and route
// every packet as a job of the shared executor; the P2P connections made by
// MakeUDPCliConn and the UDP server's P2P face can switch to KCP mode, in
// which commands travel as a reliable stream and plain "Qp" datagrams are
// still accepted on the same socket.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "qerpc/clientcore.h"
#include "qerpc/kcpstream.h"
#include "qerpc/qeudp/client.h"
#include "qerpc/taskgroup.h"

namespace pellwin::qerpc {

class UDPCliConn;
using UDPCliConnPtr = std::shared_ptr<UDPCliConn>;

// The on-connect callback of DailUDP, run on a task of its own.
using udpCliCallBack = std::function<void(const RPCCliConnPtr&)>;

constexpr int kMinRudpBuf = 65535;

// Command ids an undialled peer of a ServeP2P server may send: NAT probe,
// P2P step three and hole punching.
std::set<uint64_t> DefaultUndialledCmds();

class UDPCliConn : public RPCCliConn, public ClientCallbackSet, public qetcp::RPCConn, public std::enable_shared_from_this<UDPCliConn> {
public:
    struct Options {
        bool autohb = false;
        bool runGo = false;
        bool autoClose = true;
        int rudpbufMaxSize = kMinRudpBuf;
        // Set: command packets whose id is not listed reach no controller.
        std::shared_ptr<const std::set<uint64_t>> allowedCmds;
    };

    // Use DailUDP, MakeUDPCliConn or RPCUDPServer::GetP2PConn.
    UDPCliConn(ServicePtr svc, qeudp::ClientConnPtr cli, const Options& opt);
    ~UDPCliConn() override;

    // How long Invoke waits for an answer, ms (default 3000).
    std::atomic<int64_t> SyncWriteTimeoutMs{3000};

    // Cancels the client and closes the transport connection; the answer
    // queues filed by InvokeAdvWithCmdExt go too.
    Status Close() override;
    void SetHB(int sec);
    int GetHB() const { return hbSec_.load(); }
    void SetAutoHB(bool on) override { autohb_.store(on); }
    void SetautoClose(bool on) override { autoClose_.store(on); }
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
    // Invoke with an extension: neither a write failure nor a time-out
    // closes the transport connection.
    Result<InvokeAnswer> InvokeWithCmdExt(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                                          const CmdExtPtr& ext) override;
    Status InvokeAsyncWithCmdExt(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                                 const CmdExtPtr& ext) override;
    // Files `answers` under the number before writing; every answer of that
    // number goes there until DeleteAndClose(number) or Close.
    Result<uint64_t> InvokeAdvWithCmdExt(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                                         std::shared_ptr<ReplyQueue> answers, const CmdExtPtr& ext);
    void DeleteAndClose(uint64_t seq);

    // The registry's operations, on the client's registry.
    void RegisterService(ServiceDesc& desc, std::any controller) { svc_->RegisterService(desc, std::move(controller)); }
    void UnRegService(uint64_t cmdID) { svc_->UnRegService(cmdID); }
    ServiceDesc* GetService(uint64_t cmdID) const { return svc_->GetService(cmdID); }
    const ServicePtr& Registry() const { return svc_; }

    // KCP mode.
    void KCPStart(uint32_t conv, const KcpSetting& setting);
    void KCPSet(const KcpSetting& setting);
    // The KCP-mode flag alone; only on a connection that has a control block.
    void SetRUDP(bool on);
    bool RUDP() const { return rudpflag_.load(); }
    // Stops one of the loops that watch the read-exit queue; a receive loop
    // waiting on a virtual connection stops before the next datagram.
    void ReadExit();
    int RudpBufMaxSize() const { return rudpbufMaxSize_; }
    // The KCP mode's state; null before KCPStart.
    std::shared_ptr<KcpStream> Kcp() const { return std::atomic_load(&kcp_); }

    // One received datagram of the connection's socket: "Qp" datagrams are
    // parsed and routed (on a task when `onTask`), other datagrams go to KCP
    // in KCP mode and are logged otherwise. A bad datagram is logged and
    // dropped alone.
    void Demux(const uint8_t* data, size_t n, bool onTask);

    // The transport client and the transport operations.
    const qeudp::ClientConnPtr& Transport() const { return cli_; }
    Result<std::any> GetAttr() const override { return cli_->GetAttr(); }
    int64_t GetCreateTime() const override { return cli_->GetCreateTime(); }
    LastActive GetLastActive() const override { return cli_->GetLastActive(); }
    LiveSpeed GetLiveSpeed() const override { return cli_->GetLiveSpeed(); }
    bool GetReadRawPacket() const override { return cli_->GetReadRawPacket(); }
    uint64_t GetSeqID() override { return cli_->GetSeqID(); }
    Speed GetSpeed() const override { return cli_->GetSpeed(); }
    Result<uint32_t> GetState() const override { return cli_->GetState(); }
    ContextPtr HandleClose() const override { return cli_->HandleClose(); }
    bool IsClose() const override { return cli_->IsClose(); }
    std::string LocalAddr() const override { return cli_->LocalAddr(); }
    std::string LogPre() const override { return cli_->LogPre(); }
    std::string LogPreShort() const override { return cli_->LogPreShort(); }
    // KCP mode: the received stream; otherwise the transport's datagrams.
    Result<size_t> Read(uint8_t* buf, size_t n) override;
    std::string RemoteAddr() const override { return cli_->RemoteAddr(); }
    Status SetAttr(std::any value) override { return cli_->SetAttr(std::move(value)); }
    void SetAutoCrypt(bool on, const Bytes& key) override { cli_->SetAutoCrypt(on, key); }
    Status SetDeadline(Deadline t) override { return cli_->SetDeadline(t); }
    Status SetReadDeadline(Deadline t) override { return cli_->SetReadDeadline(t); }
    void SetReadRawPacket(bool on) override { cli_->SetReadRawPacket(on); }
    Status SetState(uint32_t state) override { return cli_->SetState(state); }
    Status SetWriteDeadline(Deadline t) override { return cli_->SetWriteDeadline(t); }
    std::string String() const override { return cli_->String(); }
    std::string Type() const override { return cli_->Type(); }
    // KCP mode: one KCP message (a refused one reports 0 bytes, so the
    // packet writer fails it as a short write); otherwise one datagram.
    Result<size_t> Write(const uint8_t* buf, size_t n) override;

    // Tasks of the connection (DailUDP, the P2P makers).
    void startDialTask(udpCliCallBack onConnect);
    void startDatagramLoop();
    TaskGroup& Tasks() { return tasks_; }
    Channel<std::optional<Error>>& FirstResult() { return firstResult_; }
    // The read-exit queue, for the loops that watch it.
    bool TakeReadExit() { return readExit_->TryRecv().has_value(); }
    // Hands an answer of a waiting call over here; routes any other packet
    // here or as a job of the shared executor.
    void Route(std::shared_ptr<packets::QEPacket> pkt, bool onTask);

private:
    RequestForm requestForm(CmdExtPtr ext) const;
    Result<InvokeAnswer> invoke(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                                CmdExtPtr ext, bool autoClose);
    Result<uint64_t> invokeAsyncAdv(uint64_t cmdID, const google::protobuf::Message& req, CmdExtPtr ext);
    Result<packets::PacketPtr> readDatagram(const uint8_t* data, size_t n);
    void handlePacket(const std::shared_ptr<packets::QEPacket>& pkt, bool preHooked);
    bool admitted(packets::QEPacket& pkt) const;

    // The tasks never own the connection: it closes and joins them before
    // it goes, so dropping the last reference closes it and no task (nor
    // the controller a route task runs) is left behind.
    void dialTask(const udpCliCallBack& onConnect);
    void readerTask();
    void datagramLoop();
    void kcpClock(const std::shared_ptr<KcpStream>& kcp);
    void qerpc_readloop(const std::shared_ptr<KcpStream>& kcp);
    // The connection as handlers and decoders get it: a reference that does
    // not own it, valid for the packet's or the call's handling. A
    // controller that keeps the connection for later keeps the owner's.
    RPCConnPtr borrowed();

    const ContextPtr ctx_;
    std::atomic<int> hbSec_{10};
    const qeudp::ClientConnPtr cli_;
    const ServicePtr svc_;
    Channel<std::optional<Error>> firstResult_{2};
    const std::shared_ptr<Channel<int>> readExit_ = std::make_shared<Channel<int>>(2);
    SafeChannel pending_;
    std::atomic<uint8_t> cryptType_{3};
    const uint8_t messageType_ = packets::kTypePBBin;
    SendKey fixAESKey_;
    mutable std::mutex mu_;  // advSeqs_
    std::set<uint64_t> advSeqs_;
    std::atomic<bool> autohb_;
    std::atomic<bool> runGo_;
    std::atomic<bool> autoClose_;
    const std::shared_ptr<const std::set<uint64_t>> allowedCmds_;

    // KCP mode: made once by KCPStart.
    const int rudpbufMaxSize_;
    std::shared_ptr<KcpStream> kcp_;  // atomic_load / atomic_store
    std::atomic<bool> rudpflag_{false};

    TaskGroup tasks_;
};

// A client to host:port with the defaults (cipher 3, heartbeats every 10 s,
// answers 3000 ms, packets routed as jobs of the shared executor), returned with the
// result of its connection attempt; readTimeoutSec is the transport's.
Result<UDPCliConnPtr> DailUDP(const std::string& addr, ServicePtr svc, int64_t readTimeoutSec,
                              udpCliCallBack onConnect);

// A P2P connection over a UDP transport client with its datagram receive
// loop running; never fails.
Result<UDPCliConnPtr> MakeUDPCliConn(ServicePtr svc, qeudp::ClientConnPtr cli, int maxBufSize);

}  // namespace pellwin::qerpc
