#include "qorvpp/qorvpp.h"

#include "baselib/common/format.h"
#include "iot/qorviotpb/limits.h"
#include "lowutil/readers.h"
#include "qorvbyte/qorvbyte.h"
#include "qorvpp/crc16.h"

namespace pellwin::qorvpp {
namespace {

bool isMarker(const uint8_t* b) { return b[0] == kMarker0 && b[1] == kMarker1; }

}  // namespace

Result<Bytes> Qorvpp::Pack() {
    if (CmdType == kCmdTypeIotpb && QorvIotpb && Payload.empty()) {
        auto packed = QorvIotpb->Pack();
        if (!packed) return packed.error();
        Payload = std::move(packed.value());
    }
    if (Payload.size() > qorviotpb::kMaxFramePayload)
        return Error::Format("qorvpp: payload of %d bytes, at most %d", Payload.size(), qorviotpb::kMaxFramePayload);
    if (FixHeader.empty()) FixHeader = {kMarker0, kMarker1};
    Length = static_cast<uint16_t>(Payload.size() + kMinLength);

    Bytes out;
    out.reserve(FixHeader.size() + Payload.size() + 6);
    Append(out, FixHeader);
    out.push_back(static_cast<uint8_t>(Length >> 8));
    out.push_back(static_cast<uint8_t>(Length));
    out.push_back(Seq);
    out.push_back(static_cast<uint8_t>(Direct << 7 | CmdType));
    Append(out, Payload);
    Crc16 = Crc16Xmodem(out.data(), out.size());
    out.push_back(static_cast<uint8_t>(Crc16 >> 8));
    out.push_back(static_cast<uint8_t>(Crc16));
    return out;
}

Result<Bytes> Qorvpp::PackDid(uint8_t seq, const Bytes& payload) {
    Seq = seq;
    CmdType = 0;
    Payload = payload;
    return Pack();
}

Status Qorvpp::UnpackByIO(Reader& r) {
    auto marker = qorvbyte::ReadN(r, 2);
    if (!marker) return marker.error();
    FixHeader = std::move(marker.value());
    covered_ = FixHeader;
    if (!isMarker(FixHeader.data())) return Error::Format("fix header: %x, not match", FixHeader);

    auto length = qorvbyte::ReadUint16Adv(r);
    if (!length) return length.error();
    Length = length.value().value;
    covered_.insert(covered_.end(), length.value().raw.begin(), length.value().raw.end());
    auto seq = qorvbyte::ReadUint8(r);
    if (!seq) return seq.error();
    Seq = seq.value();
    covered_.push_back(Seq);
    auto type = qorvbyte::ReadUint8(r);
    if (!type) return type.error();
    Direct = type.value() >> 7;
    CmdType = type.value() & 0x7F;
    covered_.push_back(type.value());
    // A length below 4 leaves no room for sequence, type and checksum.
    if (Length < kMinLength) return Error::Format("length: %d, too short", Length);

    auto payload = qorvbyte::ReadN(r, Length - kMinLength);
    if (!payload) return payload.error();
    Payload = std::move(payload.value());
    Append(covered_, Payload);

    if (CmdType == kCmdTypeIotpb) {
        QorvIotpb = std::make_shared<qorviotpb::Iotpb>();
        if (auto st = QorvIotpb->Unpack(Payload); !st)
            return Error::Format("p.QorvIotpb.Unpack(p.Payload), %s", st.error());
    }

    auto crc = qorvbyte::ReadUint16(r);
    if (!crc) return crc.error();
    Crc16 = crc.value();
    uint16_t sum = Crc16Xmodem(covered_.data(), covered_.size());
    if (sum != Crc16) return Error::Format("body: [%x], p.Crc16: %d, sum: %d, not match", covered_, Crc16, sum);
    return Ok();
}

Status Qorvpp::Unpack(const uint8_t* data, size_t size) {
    BytesReader r(data, size);
    return UnpackByIO(r);
}

Status Qorvpp::Unpack(const Bytes& frame) { return Unpack(frame.data(), frame.size()); }

Result<int> Qorvpp::CheckPkt(const Bytes& buf) const {
    if (buf.size() < 7) return Result<int>(1, Error("buf.Len > 7, 长度不足"));
    if (!isMarker(buf.data()))
        return Result<int>(2, Error::Format("buf.FixHeader: %x, not match: 0x55aa", Bytes(buf.begin(), buf.begin() + 2)));
    BytesReader lengthBytes(buf.data() + 2, 2);
    auto length = lowutil::ReadUint16(lengthBytes);
    if (!length)
        return Result<int>(3, Error::Format("lowutil.ReadUint16(bytes.NewBuffer(buf[2:4])), bytes: %x, %s",
                                            Bytes(buf.begin() + 2, buf.begin() + 4), length.error()));
    size_t total = size_t{length.value()} + 4;
    if (buf.size() < total) return Result<int>(4, Error::Format("buf.Len: 长度不足 %d", total));
    return 0;
}

}  // namespace pellwin::qorvpp
