#include "qerpc/qerpccodec.h"

namespace pellwin::qerpc {

Result<ProtoLength> QerpcCodec::readProtoLength(qeloop::Inbound& c) const {
    constexpr size_t kMaxLengthBytes = 5;
    ProtoLength out;
    for (size_t i = 0; i < kMaxLengthBytes; ++i) {
        auto peek = c.Peek(i + 2);
        if (!peek) return peek.error();
        const uint8_t* p = peek.value().data;
        if ((p[i + 1] & 0x80) == 0) {
            out.lengthBytes.assign(p + 1, p + i + 2);
            for (size_t k = 0; k < out.lengthBytes.size(); ++k)
                out.length |= static_cast<uint64_t>(out.lengthBytes[k] & 0x7F) << (7 * k);
            return out;
        }
        if (i + 1 == kMaxLengthBytes) out.lengthBytes.assign(p + 1, p + i + 2);
    }
    return out;  // not ended after 5 bytes: length 0
}

PktBuffer QerpcCodec::ReadPktBuffer(qeloop::Inbound& c) const {
    PktBuffer out;
    auto fail = [&](const Error& e) {
        out.close = !qeloop::IsIncomplete(e);
        out.err = e;
        return out;
    };
    auto first = c.Peek(1);
    if (!first) return fail(first.error());
    auto fb = checkFirstByte(first.value().data[0]);
    if (!fb) {
        out.close = true;
        out.err = fb.error();
        return out;
    }
    auto len = readProtoLength(c);
    if (!len) return fail(len.error());
    if (len.value().length > packets::kBodyLimit) {
        // The stream reader refuses such a frame too; waiting for it would
        // let a peer make us buffer without bound.
        out.close = true;
        out.err = Error::Format("Length(%d) over %d", len.value().length, packets::kBodyLimit);
        return out;
    }
    size_t whole = 1 + len.value().lengthBytes.size() + static_cast<size_t>(len.value().length);
    auto frame = c.Peek(whole);
    if (!frame) return fail(frame.error());
    out.frame.assign(frame.value().data, frame.value().data + whole);
    (void)c.Discard(whole);
    return out;
}

}  // namespace pellwin::qerpc
