// What every qerpc server shares: the callback set with its default
// handlers, the built-in dispatcher handlePacket, the command dispatch with
// profiling (defcmdcb) and the three dispatch modes. The TCP server uses it
// here; the UDP and event-loop servers use the same.
#pragma once

#include <atomic>
#include <optional>

#include "qerpc/pooljobs.h"
#include "qerpc/service.h"
#include "qerpc/taskgroup.h"
#include "qerpc/workerpool.h"

namespace pellwin::qerpc {

// 0 in order on the connection's task, 1 a task per packet, 2 a job on the pool.
using Mode = int;
constexpr Mode kModeOrder = 0;
constexpr Mode kModeGo = 1;
constexpr Mode kModeWorker = 2;

// What a server is made with. It is read without locks once the server
// serves, so it is given to the constructor; the fields of the same names
// on the server are the faces callers know, and writing one of them after
// Serve has started races with the connections that read it.
struct ServerConfig : PacketCallbacks {
    std::shared_ptr<qerpc::Service> Service;  // none: an empty registry
    WorkerPool* wp = nullptr;                 // none: the shared server pool
    std::optional<bool> RunTK;                // none: the server's own default
    attrDefine Attr;
    qetcp::CloseCallback ConnectCB;
    qetcp::CloseCallback DisconnectCB;
    pkgCallBack PkgCB;
    prehookCallBack PreHookCB;
    handleErrorCallBack RPCErrorCB;
    handleProfCallBack RPCProfCB;
    mqttCallBack MQTTCB;
};

class ServerHandlers : public PacketCallbacks {
public:
    // runTK: the server's default when the config leaves it open.
    explicit ServerHandlers(const ServerConfig& cfg = {}, bool runTK = false);
    virtual ~ServerHandlers();
    ServerHandlers(const ServerHandlers&) = delete;
    ServerHandlers& operator=(const ServerHandlers&) = delete;

    // From the config; set before Serve if at all, they are read without locks.
    std::shared_ptr<qerpc::Service> Service;
    WorkerPool* wp = nullptr;  // mode 2 and the MQTT path; the shared server pool
    bool RunTK = false;
    attrDefine Attr;  // carried for the owner, never called
    qetcp::CloseCallback ConnectCB;
    qetcp::CloseCallback DisconnectCB;
    pkgCallBack PkgCB;  // set: every packet goes here instead of handlePacket
    prehookCallBack PreHookCB;  // HBCB, CmdCB, AVCB, CustomerCB, FileCB, WakeupCB: PacketCallbacks
    handleErrorCallBack RPCErrorCB;
    handleProfCallBack RPCProfCB;
    mqttCallBack MQTTCB;

    Mode GetMode() const { return mode.load(); }
    // The dispatch mode before Serve normalises it.
    void SetPktMode(Mode m) { mode.store(m); }

    // The built-in dispatcher; its error goes back to the caller. Servers
    // that log the error instead override it.
    virtual Status handlePacket(packets::QEPacket& pkt, const RPCConnPtr& conn);

    Status defhbcb(packets::HBPacket& pkt, const RPCConnPtr& conn);
    Status defcmdcb(packets::CmdPacket& pkt, const RPCConnPtr& conn);
    Status defavcb(packets::AVPacket& pkt, const RPCConnPtr& conn);
    Status deffpcb(packets::FilePacket& pkt, const RPCConnPtr& conn);
    Status defcustomercb(packets::CustomerPacket& pkt, const RPCConnPtr& conn);

protected:
    // Serve's first step: RunTK turns mode 0 into 1; mode 2 without a pool
    // becomes 1; no pool means the shared server pool.
    void normaliseMode();
    // Hands one packet on by mode. Exceptions leaving a callback are logged
    // with the stack and go no further than the packet.
    void dispatchByMode(std::shared_ptr<packets::QEPacket> pkt, const RPCConnPtr& conn);
    // A job on the server's pool that the server waits for before it goes.
    Status addPoolJob(std::function<void()> job);
    // Waits for the packet tasks and the pool jobs still running.
    void waitHandlers();

    std::atomic<Mode> mode{kModeOrder};
    TaskGroup tasks_;

private:
    PoolJobs jobs_;
};

}  // namespace pellwin::qerpc
