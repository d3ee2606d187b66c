#include "qerpc/service.h"

#include "logs/qelog.h"
#include "lowutil/boundedtext.h"
#include "pbjson/wire.h"

namespace pellwin::qerpc {

void Service::RegisterService(ServiceDesc& desc, std::any controller) {
    desc.Hanlder.Store(std::move(controller));
    cmds.Store(desc.CmdID, &desc);
}

ServiceDesc* Service::GetService(uint64_t cmdID) const {
    auto d = cmds.Load(cmdID);
    return d ? *d : nullptr;
}

DecodeFunc NewDecodeFunc(const packets::CmdPacket& pkt) {
    return [&pkt](google::protobuf::Message& msg) -> Status {
        if (pkt.Code != 0) return Ok();
        switch (pkt.MessageType) {
        case packets::kTypePBBin: {
            auto st = pbjson::DecodeWire(pkt.Payload.data(), pkt.Payload.size(), msg);
            if (!st) return Error::Format("proto.Unmarshal error: %s", st.error());
            return Ok();
        }
        case packets::kTypePBJson:
            return Error::Format("packets.UnmarshalMessageSetJSON error: %s", "proto: not implemented");
        default:
            return Error::Format("CmdID: %d, Name: %s, MessageType: %d Not Support", pkt.CmdID, pkt.CmdName,
                                 pkt.MessageType);
        }
    };
}

HandlerCall CallHandler(const Service& svc, const RPCConnPtr& conn, packets::CmdPacket& pkt, bool dispatch) {
    HandlerCall out;
    ServiceDesc* desc = svc.GetService(pkt.CmdID);
    if (!desc) {
        if (pkt.RPCType == packets::kRPCRequest) {
            pkt.Code = 1;
            pkt.RPCType = packets::kRPCAnswer;
            pkt.Payload.clear();
            auto w = pkt.Write(*conn);
            if (!w.ok()) logs::DefaultLog()->Errorf("%s, WritePkg error: %s.", conn->RemoteAddr(), w.error());
        }
        out.err = Error::Format("%s, not find cmdid: %d register", conn->RemoteAddr(), pkt.CmdID);
        return out;
    }
    out.registered = true;
    pkt.CmdName = desc->CmdName;
    DecodeFunc decode = NewDecodeFunc(pkt);
    const cmdHandler* handler = pkt.RPCType == packets::kRPCRequest  ? &desc->ReqHandler
                                : pkt.RPCType == packets::kRPCAnswer ? &desc->RespHandler
                                                                     : nullptr;
    if (!handler) {
        out.err = Error::Format("CmdId: %d, Name: %s, pkg.RPCType: %d, not support", pkt.CmdID, pkt.CmdName,
                                pkt.RPCType);
        return out;
    }
    if (!*handler) {
        out.err = Error::Format("CmdId: %d, Name: %s, no handler", pkt.CmdID, pkt.CmdName);
        return out;
    }
    out.ran = true;
    auto r = (*handler)(desc->Hanlder.Load(), conn, pkt, dispatch, decode);
    if (r.hasValue()) out.msg = r.takeValue().value_or(nullptr);
    if (!r.ok()) out.err = r.error();
    return out;
}

Result<MessagePtr> DispatchCmd(const Service& svc, const RPCConnPtr& conn, packets::CmdPacket& pkt, bool dispatch) {
    HandlerCall call = CallHandler(svc, conn, pkt, dispatch);
    if (!call.registered) return *call.err;
    if (call.err) {
        // A handler's text may carry what the caller sent: logged bounded.
        Error wrapped = Error::Format("%s, CmdId: %d, Name: %s, call Handler error: %s", conn->RemoteAddr(), pkt.CmdID,
                                      pkt.CmdName, lowutil::LogValue(call.err->text()));
        if (call.msg) return Result<MessagePtr>(call.msg, std::move(wrapped));
        return wrapped;
    }
    return call.msg;
}

Result<size_t> WriteResp(RPCConn& conn, packets::CmdPacket& pkt, const google::protobuf::Message* response) {
    Bytes payload;
    if (response && pkt.Code == 0) {
        switch (pkt.MessageType) {
        case packets::kTypePBBin: {
            std::string s;
            auto st = pbjson::EncodeWire(*response, s);
            if (!st) return Result<size_t>(size_t{0}, st.error());
            payload = ToBytes(s);
            break;
        }
        case packets::kTypePBJson: return Result<size_t>(size_t{0}, Error("proto: not implemented"));
        default:
            return Result<size_t>(size_t{0}, Error::Format("not support MessageType: %d", pkt.MessageType));
        }
    }
    pkt.Payload = std::move(payload);
    uint8_t previous = pkt.RPCType;
    pkt.RPCType = packets::kRPCAnswer;
    auto r = pkt.Write(conn);
    pkt.RPCType = previous;
    return r;
}

Status defwakeupcb(packets::WakeupPacket& pkt, const RPCConnPtr& conn) {
    logs::DefaultLog()->Debugf("%s, WakeupPacket not set WakeupCB, MessageType: %d, var: %2x, Payload: %2x.",
                               conn->RemoteAddr(), pkt.MessageType, pkt.VarHeaderByte, pkt.BodyByte);
    return Ok();
}

}  // namespace pellwin::qerpc
