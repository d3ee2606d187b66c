// The command registry of every qerpc endpoint: command id -> descriptor,
// the handler calling convention, the dispatch of a received command, the
// answer writer and the default wake-up callback.
#pragma once

#include <any>
#include <mutex>
#include <vector>

#include "cmap/syncmap.h"
#include "qerpc/callbacks.h"

namespace pellwin::qerpc {

// Fills the given message from the packet being dispatched.
using DecodeFunc = std::function<Status(google::protobuf::Message&)>;

// (controller, connection, packet, dispatch, decode) -> (message, error): makes
// the command's message, decodes into it and, only with dispatch on and a
// controller present, hands it to the controller. A failing controller
// returns the message together with its error.
using cmdHandler = std::function<Result<MessagePtr>(const std::any& hanlder, const RPCConnPtr& conn,
                                                    packets::CmdPacket& pkt, bool dispatch, const DecodeFunc& decode)>;

// The controller slot of a descriptor. Descriptors are shared records that
// registration writes while endpoints dispatch, so the slot is locked.
class HandlerSlot {
public:
    void Store(std::any v) {
        std::lock_guard<std::mutex> l(mu_);
        v_ = std::move(v);
    }
    std::any Load() const {
        std::lock_guard<std::mutex> l(mu_);
        return v_;
    }

private:
    mutable std::mutex mu_;
    std::any v_;
};

struct ServiceDesc {
    uint64_t CmdID = 0;
    std::string CmdName;
    cmdHandler ReqHandler;
    cmdHandler RespHandler;
    HandlerSlot Hanlder;  // the controller, filled by RegisterService
};

class Service {
public:
    // Stores the controller into the descriptor and files the descriptor
    // under its id, replacing what was there. The descriptor lives for the
    // whole process.
    void RegisterService(ServiceDesc& desc, std::any controller);
    void UnRegService(uint64_t cmdID) { cmds.Delete(cmdID); }
    ServiceDesc* GetService(uint64_t cmdID) const;
    // The registry is not enumerated.
    std::vector<ServiceDesc*> GetAllService() const { return {}; }
    int Length() const { return 0; }

private:
    cmap::SyncMap<uint64_t, ServiceDesc*> cmds;
};

using ServicePtr = std::shared_ptr<Service>;

// The decode function of one packet: nothing for a non-zero Code, the
// protocol-buffer form for message type 4, refusals otherwise.
DecodeFunc NewDecodeFunc(const packets::CmdPacket& pkt);

// What looking a command up and calling its handler gave. Clients and
// servers wrap the error their own way.
struct HandlerCall {
    bool registered = false;  // false: err is the "not find cmdid" text
    bool ran = false;         // a handler ran (RPC type 0 or 1)
    MessagePtr msg;
    std::optional<Error> err;
};

// Steps shared by every dispatcher: an unregistered request is answered with
// Code 1 and an empty payload; a registered one gets its CmdName and runs
// the request or response handler by RPC type.
HandlerCall CallHandler(const Service& svc, const RPCConnPtr& conn, packets::CmdPacket& pkt, bool dispatch);

// The registry dispatch of a received command (clients; Invoke decodes its
// answer with dispatch off).
Result<MessagePtr> DispatchCmd(const Service& svc, const RPCConnPtr& conn, packets::CmdPacket& pkt, bool dispatch);

// Answers a received request on its connection: the response's encoding as
// payload when Code is 0 (empty otherwise), RPC type 1 for the write and
// restored afterwards; everything else as received.
Result<size_t> WriteResp(RPCConn& conn, packets::CmdPacket& pkt, const google::protobuf::Message* response);

// The default wake-up callback: a debug line, no error.
Status defwakeupcb(packets::WakeupPacket& pkt, const RPCConnPtr& conn);

}  // namespace pellwin::qerpc
