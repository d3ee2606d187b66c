#include "qerpc/packets/qepacket.h"

#include "baselib/common/format.h"

namespace pellwin::packets {

namespace {

// A thread's write buffer is kept up to this size; a larger frame's goes.
constexpr size_t kKeptWriteBuffer = size_t{4} << 20;

}  // namespace

Status QEPacket::PackInto(Bytes& frame) {
    auto packed = Pack();
    if (!packed) return packed.error();
    frame = std::move(packed.value());
    return Ok();
}

Result<size_t> QEPacket::Write(Writer& w) {
    // Reused so that a stream of large frames does not fault in a fresh
    // buffer's pages for every frame.
    thread_local Bytes buf;
    struct Trim {
        Bytes& b;
        ~Trim() {
            if (b.capacity() > kKeptWriteBuffer) Bytes().swap(b);
        }
    } trim{buf};
    Status packed = PackInto(buf);
    if (!packed) return Result<size_t>(size_t{0}, packed.error());
    auto n = w.Write(buf.data(), buf.size());
    if (!n.ok()) return n;
    if (n.value() < buf.size()) return Result<size_t>(n.value(), Error::ShortWrite());
    return n;
}

Status PackFrameInto(FixHeader& h, std::initializer_list<const Bytes*> body, Bytes& frame) {
    auto head = h.Pack();
    if (!head) return head.error();
    const Bytes& fixed = head.value();
    size_t size = fixed.size();
    for (const Bytes* part : body)
        if (part) size += part->size();
    frame.clear();
    frame.reserve(size);
    Append(frame, fixed);
    for (const Bytes* part : body)
        if (part) Append(frame, *part);
    return Ok();
}

Result<Bytes> PackFrame(FixHeader& h, std::initializer_list<const Bytes*> body) {
    Bytes frame;
    Status st = PackFrameInto(h, body, frame);
    if (!st) return st.error();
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
