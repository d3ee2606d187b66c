// RPCLoopServer: qerpc over the event-loop engine. Instead of a task per
// connection the engine's loops call the server's event handlers; stream
// input is cut into frames by QerpcCodec, every datagram is one packet. Each
// engine connection is mirrored by an adapter kept in a session table under
// its connection id; adapters close themselves after ReadTimeout seconds
// without traffic, checked on the timing wheel the owner gives. Packets go
// through the callbacks, default handlers and dispatch modes every qerpc
// server shares.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "qerpc/qeloop/connection.h"
#include "qerpc/qeloop/engine.h"
#include "qerpc/qerpccodec.h"
#include "qerpc/qetcp/url.h"
#include "qerpc/rpcprof.h"
#include "qerpc/serverhandlers.h"
#include "qerpc/sess/sess.h"
#include "timingwheel/timingwheel.h"

namespace pellwin::qerpc {

class RPCLoopServer : public ServerHandlers, public qeloop::EventHandler {
public:
    // Use NewRPCLoopServer. The wheel may be null: no idle checks.
    RPCLoopServer(qetcp::URL url, int64_t readTimeoutSec, timingwheel::TimingWheel* idleWheel,
                  const ServerConfig& cfg = {});
    // Stop, then let Serve return, before the server goes.
    ~RPCLoopServer() override;

    // "tcp" -> "T", "udp" -> "U", "mqtt" -> "M"; others "not support: %s".
    Status checkURL();

    void SetWorkerPool(WorkerPool* pool) { wp = pool; }
    void SetShortConn(bool on) { ShortConn = on; }
    // Taken only within 11..899 seconds.
    void SetReadTimeout(int64_t sec);
    void DisableTimeout() { ReadTimeout = 0; }
    // Commands are reported to the profiler.
    void ProfHandle(RpcProf& prof);

    int32_t GetSessCount() const { return sess->Len(); }
    int32_t Count() const { return sess->Len(); }

    // Runs the engine on the calling task until Stop.
    Status Serve();
    // Asks the engine to stop and releases the pool's task pool. Any thread.
    void Stop();
    // The bound address once the engine runs, else empty.
    std::string Addr() const;
    const qetcp::URL& URL() const { return lisURL; }

    qeloop::Action OnBoot(qeloop::Engine& eng) override;
    void OnShutdown(qeloop::Engine& eng) override;
    std::pair<Bytes, qeloop::Action> OnOpen(const qeloop::LoopConnPtr& c) override;
    qeloop::Action OnClose(const qeloop::LoopConnPtr& c, const std::optional<Error>& err) override;
    qeloop::Action OnTraffic(const qeloop::LoopConnPtr& c) override;
    std::pair<std::chrono::milliseconds, qeloop::Action> OnTick() override { return {{}, qeloop::Action::None}; }

    // The shared dispatcher without the raw-packet case; errors are logged
    // at debug and returned.
    Status handlePacket(packets::QEPacket& pkt, const RPCConnPtr& conn) override;

    // Seconds; 0 = none. Set before Serve.
    int64_t ReadTimeout;
    bool ShortConn = false;
    QerpcCodec codec;

protected:
    using Table = sess::Sessions<qeloop::ConnectionPtr>;
    std::unique_ptr<Table> sess;

private:
    std::string getConnid(const qeloop::LoopConnPtr& c) const;
    Result<qeloop::ConnectionPtr> getConn(const qeloop::LoopConnPtr& c, const char* caller);
    void serverDisconnCB(const qeloop::ConnectionPtr& a);
    qeloop::Action streamTraffic(const qeloop::LoopConnPtr& c, const qeloop::ConnectionPtr& a);
    qeloop::Action datagramTraffic(const qeloop::LoopConnPtr& c, const qeloop::ConnectionPtr& a);
    std::string closeLine(const qeloop::LoopConnPtr& c) const;

    timingwheel::TimingWheel* const idleWheel;
    std::string ct;
    const qetcp::URL lisURL;
    mutable std::mutex engMu_;
    qeloop::Engine* eng = nullptr;
    bool stopAsked_ = false;
};

// The server with its scheme checked: on an unknown scheme the error is
// returned beside the server, which the caller drops.
Result<std::unique_ptr<RPCLoopServer>> NewRPCLoopServer(const std::string& url, int64_t readTimeoutSec,
                                                        timingwheel::TimingWheel* idleWheel,
                                                        const ServerConfig& cfg = {});

}  // namespace pellwin::qerpc
