#include "qerpc/packets/qepacket.h"

#include "baselib/common/format.h"

namespace pellwin::packets {

Result<size_t> QEPacket::Write(Writer& w) {
    auto frame = Pack();
    if (!frame) return Result<size_t>(size_t{0}, frame.error());
    const Bytes& buf = frame.value();
    auto n = w.Write(buf.data(), buf.size());
    if (!n.ok()) return n;
    if (n.value() < buf.size()) return Result<size_t>(n.value(), Error::ShortWrite());
    return n;
}

Result<Bytes> PackFrame(FixHeader& h, std::initializer_list<const Bytes*> body) {
    auto head = h.Pack();
    if (!head) return head.error();
    Bytes frame = std::move(head.value());
    frame.reserve(frame.size() + h.Length);
    for (const Bytes* part : body)
        if (part) Append(frame, *part);
    return frame;
}

Status readPayload(Reader& r, uint64_t length, uint64_t consumed, const char* record, Bytes& payload) {
    const uint64_t n = length - consumed;
    if (n > kBodyLimit) return Error::Format("%s.Pyaload length over: %d", record, kBodyLimit);
    auto raw = ReadExact(r, n, n);
    if (!raw) return raw.error();
    payload = std::move(raw.value());
    return Ok();
}

}  // namespace pellwin::packets
