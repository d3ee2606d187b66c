#include "uauser/packethandlers.h"

#include "ai.pb.h"
#include "baselib/common/format.h"
#include "logs/qelog.h"
#include "pbjson/encode.h"

namespace pellwin::uauser {

Result<std::string> AIDescJson(const Bytes& ext) {
    if (ext.empty()) return std::string("{}");
    AIDesc desc;
    if (!desc.ParseFromArray(ext.data(), static_cast<int>(ext.size())))
        return Error::Format("AIDesc, %d bytes do not decode", ext.size());
    return pbjson::ToJson(desc);
}

Result<CallAVPacket> DecodeAVPacket(packets::AVPacket& p, const PacketSource& from) {
    if (p.AutoCrypt) {
        // Already decrypted by the reader.
    } else if (Status st = p.Decrypt(); !st) {
        return Error::Format("AVPacket.Decrypt(), %s", st.error());
    }
    CallAVPacket out;
    out.Did = from.did;
    out.AVIFrame = p.AVIFrame;
    out.AVFormat = p.AVFormat;
    out.AVChannel = static_cast<int32_t>(p.AVChannel);
    out.AVSeq = static_cast<int32_t>(p.AVSeq);
    out.Timestamp = static_cast<int64_t>(p.Timestamp);
    out.Source = p.Source;
    out.FileID = p.FileID;
    out.Payload = std::move(p.Payload);
    out.ExtData = p.ExtData;
    out.Userid = from.userid;
    auto js = AIDescJson(out.ExtData);
    if (js.ok()) {
        out.ExtJSON = std::move(js).value();
    } else {
        logs::DefaultLog()->Warnf("%s, did: %s, AVPacket ExtData, %s.", from.connText, from.did, js.error());
    }
    return out;
}

void HandleAVPacket(const QorvSdkCBPtr& cb, packets::AVPacket& p, const PacketSource& from) {
    auto log = logs::DefaultLog();
    if (!cb) {
        log->Warnf("%s, did: %s, no callbacks, AVPacket dropped, Payload Length: %d.", from.connText, from.did,
                   p.RAWPayload.size());
        return;
    }
    auto rec = DecodeAVPacket(p, from);
    if (!rec.ok()) {
        log->Errorf("%s, did: %s, %s, packet dropped.", from.connText, from.did, rec.error());
        return;
    }
    if (Status st = cb->AudioVideoCB(from.userid, from.did, rec.value()); !st)
        log->Errorf("%s, did: %s, AudioVideoCB(), %s.", from.connText, from.did, st.error());
}

void HandleFilePacket(const QorvSdkCBPtr& cb, packets::FilePacket& p, const PacketSource& from) {
    auto log = logs::DefaultLog();
    if (!cb) {
        log->Warnf("fileCallback, 没有发现回调.");
        return;
    }
    const size_t head = p.Payload.size() < 3 ? p.Payload.size() : 3;
    log->Debugf("fileCallback, fileid: %d, offset: %d, length: %d(%s), call user cb.", p.FileID, p.Offset,
                p.Payload.size(), HexEncode(std::string_view(reinterpret_cast<const char*>(p.Payload.data()), head)));
    CallFilePacket rec;
    rec.FileID = p.FileID;
    rec.Offset = p.Offset;
    rec.Payload = std::move(p.Payload);
    cb->FileCB(from.userid, from.did, rec);
}

void HandleCustomerPacket(const QorvSdkCBPtr& cb, packets::CustomerPacket& p, const PacketSource& from) {
    if (!cb) {
        logs::DefaultLog()->Warnf("%s, did: %s, no callbacks, CustomerPacket dropped, Payload Length: %d.",
                                  from.connText, from.did, p.Payload.size());
        return;
    }
    cb->CustomerCB(from.userid, from.did, p.Payload);
}

}  // namespace pellwin::uauser
