// The progress reports of a file reception, a firmware upgrade and a storage
// format: the figures go to the session unchanged, then an empty answer.
#include "ravlink/ipc/user/acting.h"
#include "ravlink/ipc/user/answer.h"
#include "ravlink/ipc/user/quiet.h"

namespace pellwin::ipcuser {
namespace {

// A report that finds no attributes or no callback ends in Ok() with no answer written.
class FileRecvRateer : public QuietController<FileRecvRate::Req, FileRecvRate::Resp> {
public:
    FileRecvRateer() : QuietController("FileRecvRate") {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, FileRecvRate::Req& req) override {
        auto info = AttributesOf(conn, pkt);
        if (!info) return Ok();
        if (!info->FileRecv) return Ok();
        // The callback runs before the answer is written, so the time it takes delays the answer.
        info->FileRecv(info->RemoteDid, req.file_id(), req.recv_size());
        FileRecvRate::Resp resp;
        return WriteAnswer(conn, pkt, &resp);
    }
};

// Firmware and storage-format progress differ only in the callback taken.
template <typename Req, typename Resp>
class RateReporter : public QuietController<Req, Resp> {
public:
    using Pick = uauser::ROMRateCB uauser::ConnInfo::*;
    // The controller keeps a member pointer, not a callback, so one controller can serve many
    // connections: the callback is looked up per report in the attributes of that connection.
    RateReporter(const char* name, Pick pick) : QuietController<Req, Resp>(name), pick_(pick) {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, Req& req) override {
        auto info = AttributesOf(conn, pkt);
        if (!info) return Ok();
        // A reference into the object behind info, which therefore has to stay alive until the
        // call has returned.
        const auto& cb = (*info).*pick_;
        if (!cb) return Ok();
        cb(info->RemoteDid, req.channel(), req.rate(), conn);
        Resp resp;
        return WriteAnswer(conn, pkt, &resp);
    }

private:
    const Pick pick_;
};

}  // namespace

qerpc::RpcerPtr<FileRecvRate::Req, FileRecvRate::Resp> NewFileRecvRateer() {
    return std::make_shared<FileRecvRateer>();
}
qerpc::RpcerPtr<FirmwareRate::Req, FirmwareRate::Resp> NewFirmwareRateer() {
    // ROMRATECB and FORMATCB have the same type, so swapping the two would compile and send
    // upgrade figures to the storage-format callback.
    return std::make_shared<RateReporter<FirmwareRate::Req, FirmwareRate::Resp>>("FirmwareRate",
                                                                                &uauser::ConnInfo::ROMRATECB);
}
qerpc::RpcerPtr<StorageFormatRate::Req, StorageFormatRate::Resp> NewStorageFormatRateer() {
    return std::make_shared<RateReporter<StorageFormatRate::Req, StorageFormatRate::Resp>>(
        "StorageFormatRate", &uauser::ConnInfo::FORMATCB);
}

}  // namespace pellwin::ipcuser
