#include "qerpc/packets/qepacket.h"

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

}  // namespace pellwin::packets
