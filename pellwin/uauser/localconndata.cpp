#include "uauser/localconndata.h"

#include "baselib/common/clock.h"
#include "baselib/common/format.h"
#include "iot/qorviotpb/convert.h"

namespace pellwin::uauser {

LocalConnData::LocalConnData(std::string publicKey) : conn_(std::move(publicKey)) {}

void LocalConnData::SetDevice(const std::string& did, const std::string& lslat, const std::string& scode) {
    std::lock_guard<std::mutex> l(mu_);
    conn_.SetDevice(did, lslat, scode);
    deviceSet_ = true;
}

bool LocalConnData::DeviceSet() const {
    std::lock_guard<std::mutex> l(mu_);
    return deviceSet_;
}

Result<Bytes> LocalConnData::Encode(const ::common::QeiotCmd& qeiot) const {
    if (qeiot.cmds_size() == 0) return Error("qeiot.Cmds 数据长度不正确");
    const int32_t cid = qeiot.cmds(0).cid();
    std::lock_guard<std::mutex> l(mu_);
    if (!deviceSet_ && cid != qorviotpb::kPublicKeyCid && cid != qorviotpb::kPublicKeyWifiCid)
        return Error("must call func: SetDevice()");
    auto ipb = qorviotpb::ConvertToIotPB(qeiot);
    return conn_.Encode(ipb);
}

Result<::common::QeiotCmd> LocalConnData::Decode(const Bytes& body) const {
    std::lock_guard<std::mutex> l(mu_);
    auto ipb = conn_.Decode(body);
    if (!ipb.ok()) return ipb.error();
    return qorviotpb::ConvertToQeiotCmd(std::move(ipb.value()));
}

Result<Bytes> LocalConnData::SmallPacketSplitByIdx(const Bytes& body, int mtu, int idx) const {
    // The head takes 3 bytes and every count one byte.
    if (mtu <= static_cast<int>(qorviotpb::kFragmentHead) || mtu > 0xFF)
        return Error::Format("mtu: %d, not in %d..255", mtu, qorviotpb::kFragmentHead + 1);
    if (idx < 1) return Error::Format("idx: %d, fragments count from 1", idx);
    qorviotpb::SmallPacket p;
    p.Mtu = static_cast<uint8_t>(mtu);
    if (idx > 0xFF) {
        // Beyond any count a fragment's head can hold.
        if (body.size() > size_t{p.Capacity()} * qorviotpb::kMaxFragments)
            return Error("数组长度超过SmallPacket允许的分包最大数");
        return Error::Format("idx: %d, total: %d, total 小于 idx的值", idx, p.Split(body));
    }
    auto f = p.GetSplitByIdx(body, static_cast<uint8_t>(idx));
    if (!f.ok()) return f.error();
    return f.value().bytes;
}

void LocalConnData::SmallPacketPut(qorviotpb::SmallPacket p) {
    std::lock_guard<std::mutex> l(mu_);
    packets_.push_back(std::move(p));
}

Status LocalConnData::SmallPacketAdd(qorviotpb::SmallPacket p) {
    std::lock_guard<std::mutex> l(mu_);
    if (p.Seq == 0) return Error("Seq: 0, 序号从1开始");
    if (packets_.size() >= qorviotpb::kMaxFragments)
        return Error::Format("len: %d, 超过SmallPacket允许的分包最大数", packets_.size());
    if (!packets_.empty() && p.Seq > packets_.front().Total)
        return Error::Format("seq: %d, 大于total: %d", p.Seq, packets_.front().Total);
    packets_.push_back(std::move(p));
    return Ok();
}

void LocalConnData::SmallPacketDropLast() {
    std::lock_guard<std::mutex> l(mu_);
    if (!packets_.empty()) packets_.pop_back();
}

size_t LocalConnData::SmallPacketCount() const {
    std::lock_guard<std::mutex> l(mu_);
    return packets_.size();
}

void LocalConnData::SmallPacketClear() {
    std::lock_guard<std::mutex> l(mu_);
    packets_.clear();
}

Result<Bytes> LocalConnData::SmallPacketPack() const {
    std::lock_guard<std::mutex> l(mu_);
    if (packets_.empty()) return Error("not call SmallPacketPut");
    const size_t total = packets_.front().Total;
    if (packets_.size() < total)
        return Error::Format("接收到的数据报文数量不匹配, total: %d, len: %d", total, packets_.size());
    std::vector<const qorviotpb::SmallPacket*> places(total, nullptr);
    for (const auto& p : packets_) {
        if (p.Seq > total) return Error::Format("seq: %d, 大于total: %d", p.Seq, total);
        // Sequence numbers count from 1: a fragment numbered 0 fills no place.
        if (p.Seq == 0) return Error::Format("序号: %d 缺少报文", p.Seq);
        places[p.Seq - 1] = &p;  // a later one replaces an earlier one
    }
    Bytes out;
    for (size_t i = 0; i < places.size(); ++i) {
        if (!places[i]) return Error::Format("序号: %d 缺少报文(nil)", i + 1);
        Append(out, places[i]->Payload);
    }
    return out;
}

::common::QeiotCmd NewSimpleIotCmd(const std::string& did, const std::string& sdid, int32_t seq) {
    ::common::QeiotCmd q;
    q.set_did(did);
    q.set_sdid(sdid);
    q.set_seq(seq);
    q.set_timestamp(common::GetTimeMs());
    q.add_cmds();
    return q;
}

}  // namespace pellwin::uauser
