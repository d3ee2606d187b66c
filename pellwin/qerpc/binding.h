// The binding every generated schema module instantiates: its controller
// interface Rpcer, the request and response handlers with their fixed steps,
// the one descriptor per module, its registration and the synchronous client
// QECall. Generated code names the module's messages, id and name only.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "baselib/common/clock.h"
#include "qerpc/rpccliconn.h"
#include "qerpc/service.h"

namespace pellwin::qerpc {

// The controller of one module, handling its requests and responses.
template <typename Req, typename Resp>
class Rpcer {
public:
    virtual ~Rpcer() = default;
    // The end of one packet's handling; start is GetTimeMs at its begin.
    virtual void DestructHandle(const RPCConnPtr& conn, packets::CmdPacket& pkt, int64_t start) = 0;
    virtual Status ReqHandle(const RPCConnPtr& conn, packets::CmdPacket& pkt, Req& req) = 0;
    virtual Status RespHandle(const RPCConnPtr& conn, packets::CmdPacket& pkt, Resp& resp) = 0;
};

// The handler slot holds exactly this type for a module.
template <typename Req, typename Resp>
using RpcerPtr = std::shared_ptr<Rpcer<Req, Resp>>;

namespace binding {

// One handler run: decode into a fresh Msg, hand it to the controller when
// dispatching; an error leaves as "code: %d, <error>, <hook>" and
// DestructHandle follows every way out, an exception included.
template <typename Req, typename Resp, typename Msg>
Result<MessagePtr> Handle(const std::any& hanlder, const RPCConnPtr& conn, packets::CmdPacket& pkt, bool dispatch,
                          const DecodeFunc& decode, const char* hook,
                          Status (Rpcer<Req, Resp>::*handle)(const RPCConnPtr&, packets::CmdPacket&, Msg&)) {
    const int64_t start = common::GetTimeMs();
    RpcerPtr<Req, Resp> ctl;
    if (const auto* p = std::any_cast<RpcerPtr<Req, Resp>>(&hanlder)) ctl = *p;
    Rpcer<Req, Resp>* engaged = dispatch ? ctl.get() : nullptr;
    struct Destruct {
        Rpcer<Req, Resp>* c;
        const RPCConnPtr& conn;
        packets::CmdPacket& pkt;
        int64_t start;
        ~Destruct() {
            if (c) c->DestructHandle(conn, pkt, start);
        }
    } destruct{engaged, conn, pkt, start};
    auto wrap = [&](const Error& e) { return Error::Format("code: %d, %s, %s", pkt.Code, e, hook); };
    auto msg = std::make_shared<Msg>();
    auto st = decode(*msg);
    if (!st) return wrap(st.error());
    if (engaged) {
        auto r = (engaged->*handle)(conn, pkt, *msg);
        if (!r) return Result<MessagePtr>(MessagePtr(msg), wrap(r.error()));
    }
    return MessagePtr(msg);
}

}  // namespace binding

// What QECall gives back: the decoded response and the answer packet.
template <typename Resp>
struct QEAnswer {
    std::shared_ptr<Resp> resp;
    CmdPacketPtr packet;
};

// One schema module: Req, Resp, command id and name fixed at compile time.
template <typename Req, typename Resp>
struct Module {
    static Result<MessagePtr> ReqHandler(const std::any& h, const RPCConnPtr& conn, packets::CmdPacket& pkt,
                                         bool dispatch, const DecodeFunc& decode) {
        return binding::Handle<Req, Resp, Req>(h, conn, pkt, dispatch, decode, "RequestHook",
                                               &Rpcer<Req, Resp>::ReqHandle);
    }
    static Result<MessagePtr> RespHandler(const std::any& h, const RPCConnPtr& conn, packets::CmdPacket& pkt,
                                          bool dispatch, const DecodeFunc& decode) {
        return binding::Handle<Req, Resp, Resp>(h, conn, pkt, dispatch, decode, "RespHandle",
                                                &Rpcer<Req, Resp>::RespHandle);
    }

    // The module's one descriptor for the whole process.
    static ServiceDesc& Desc(uint64_t cmdID, const char* name) {
        static ServiceDesc* desc = [&] {
            auto* d = new ServiceDesc();
            d->CmdID = cmdID;
            d->CmdName = name;
            d->ReqHandler = &ReqHandler;
            d->RespHandler = &RespHandler;
            return d;
        }();
        return *desc;
    }

    static void Register(Service& s, ServiceDesc& desc, RpcerPtr<Req, Resp> handler) {
        s.RegisterService(desc, std::any(std::move(handler)));
    }

    // Invoke with the module's id; an error comes back unchanged and alone,
    // a non-zero Code is no error (the response then stays empty). An answer
    // under another command id (the peer mixed up its sequence numbers) is
    // never taken for this module's response.
    static Result<QEAnswer<Resp>> Call(RPCCliConn& conn, uint64_t cmdID, const ContextPtr& ctx, const Req& req) {
        auto r = conn.Invoke(ctx, cmdID, req);
        if (!r.ok()) return r.error();
        QEAnswer<Resp> out;
        out.packet = r.value().Packet;
        if (!out.packet) return Error::Format("cmdid: %d, no answer packet", cmdID);
        if (out.packet->CmdID != cmdID)
            return Error::Format("cmdid: %d, seq: %d, answered as cmdid: %d, refused", cmdID, out.packet->CmdSeq,
                                 out.packet->CmdID);
        out.resp = std::dynamic_pointer_cast<Resp>(r.value().Message);
        if (!out.resp) {
            if (r.value().Message) return Error::Format("cmdid: %d, answer is not its response", cmdID);
            out.resp = std::make_shared<Resp>();
        }
        return out;
    }
};

}  // namespace pellwin::qerpc
