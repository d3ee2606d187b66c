#include "iot/qorviotpb/smallpacket.h"

#include <algorithm>

#include "baselib/common/format.h"

namespace pellwin::qorviotpb {
namespace {

uint64_t fragmentCount(uint64_t n, uint64_t capacity) { return capacity == 0 ? 0 : (n + capacity - 1) / capacity; }

}  // namespace

Result<Bytes> SmallPacket::Pack() const {
    Bytes out{Total, Seq, Length};
    Append(out, Payload);
    return out;
}

Status SmallPacket::Unpack(const Bytes& fragment) {
    if (fragment.size() < 2) return Error::Eof();
    uint8_t total = fragment[0];
    uint8_t seq = fragment[1];
    if (seq > total) return Error::Format("buf: %x, Seq > Total: %d > %d 的值", fragment, seq, total);
    if (fragment.size() < kFragmentHead) return Error::Eof();
    uint8_t length = fragment[2];
    if (length > Capacity()) return Error::Format("buf: %x, 数据格式长度字段超过MTU最大值", fragment);
    if (length != fragment.size() - kFragmentHead)
        return Error::Format("buf: %x, Length: %d, 数据报文与长度不匹配", fragment, length);
    Total = total;
    Seq = seq;
    Length = length;
    Payload.assign(fragment.begin() + kFragmentHead, fragment.end());
    return Ok();
}

uint8_t SmallPacket::Split(const Bytes& message) const {
    uint64_t c = Capacity();
    if (message.size() > c * kMaxFragments) return 0;
    return static_cast<uint8_t>(fragmentCount(message.size(), c));
}

Result<SmallPacket::Fragment> SmallPacket::GetSplitByIdx(const Bytes& message, uint8_t idx) {
    const uint64_t c = Capacity();
    const uint64_t n = message.size();
    if (n > c * kMaxFragments) return Error("数组长度超过SmallPacket允许的分包最大数");
    Fragment f;
    f.total = static_cast<uint8_t>(fragmentCount(n, c));
    if (idx == 0) return Result<Fragment>(f, Error("idx: 0, fragments count from 1"));
    if (idx > f.total)
        return Result<Fragment>(f, Error::Format("idx: %d, total: %d, total 小于 idx的值", idx, f.total));
    uint64_t from = c * (idx - 1);
    uint64_t to = std::min(c * idx, n);
    Total = f.total;
    Seq = idx;
    Payload.assign(message.begin() + static_cast<long>(from), message.begin() + static_cast<long>(to));
    Length = static_cast<uint8_t>(Payload.size());
    f.bytes = Pack().value();
    return f;
}

}  // namespace pellwin::qorviotpb
