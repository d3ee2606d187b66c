/*
 * Converts record heads and face axes between structs and big-endian bytes. decodeHead takes the
 * nine fixed bytes and leaves the axes to its caller, while encodeHead appends both. The encoders
 * mask or drop high bits without an error, so checkFrameBounds is where an oversized value is
 * noticed.
 */
#include "micro/common/clouds/media/qorvcloud/layout.h"

#include "qerpc/packets/avpacket.h"

namespace pellwin::qorvcloud {

// A shared packet wins over the record's own Payload whenever one is set.
const Bytes& AVPacket::payload() const { return Shared ? Shared->Payload : Payload; }

namespace layout {

std::vector<uint16_t> getAxes(const uint8_t* p) {
    // p must have 8 readable bytes; the pair 0x01 0x2C gives 300.
    std::vector<uint16_t> axes(4);
    for (size_t i = 0; i < 4; ++i) axes[i] = uint16_t(p[2 * i] << 8 | p[2 * i + 1]);
    return axes;
}

void putAxes(Bytes& out, const std::vector<uint16_t>& axes) {
    for (uint16_t a : axes) {
        out.push_back(uint8_t(a >> 8));
        out.push_back(uint8_t(a));
    }
}

AVHeader decodeHead(const uint8_t* b) {
    AVHeader h;
    h.AV = b[0] >> 7 & 1;
    h.IFrame = b[0] >> 6 & 1;
    h.T = b[0] >> 5 & 1;
    h.HeadLen = b[0] & 0x1F;
    h.AxisFlag = b[1] >> 7 & 1;
    h.Channel = b[1] >> 3 & 0x0F;
    h.AudioSmile = b[2] >> 5 & 1;
    h.AudioCry = b[2] >> 4 & 1;
    h.VideoAnimals = b[2] >> 3 & 1;
    h.VideoCar = b[2] >> 2 & 1;
    h.VideoBody = b[2] >> 1 & 1;
    h.VideoFace = b[2] & 1;
    h.Timems = get24(b + 3);
    // T decides the meaning of the last three bytes; the field not chosen keeps its default.
    if (h.T)
        h.PayloadLen = get24(b + 6);
    else
        h.Offset = get24(b + 6);
    return h;
}

void encodeHead(Bytes& out, const AVHeader& h, bool frameRecord, uint32_t lengthOrOffset) {
    // The T bit comes from frameRecord, not from h.T. A video-bit I-frame record with AV 1 and
    // HeadLen 9 gives 0xE9.
    out.push_back(uint8_t((h.AV & 1) << 7 | (h.IFrame & 1) << 6 | (frameRecord ? 1 : 0) << 5 | (h.HeadLen & 0x1F)));
    out.push_back(uint8_t((h.AxisFlag & 1) << 7 | (h.Channel & 0x0F) << 3));
    out.push_back(uint8_t((h.AudioSmile & 1) << 5 | (h.AudioCry & 1) << 4 | (h.VideoAnimals & 1) << 3 |
                          (h.VideoCar & 1) << 2 | (h.VideoBody & 1) << 1 | (h.VideoFace & 1)));
    put24(out, h.Timems);
    put24(out, lengthOrOffset);
    // Readers look for axes by AxisFlag alone, so the flag and a list of four have to agree.
    if (h.Axis.size() == 4) putAxes(out, h.Axis);
}

Status checkFrameBounds(const AVHeader& f, size_t payloadLen, uint64_t offset, uint64_t indexLen) {
    // The limits are exclusive: offset 16777215 still fits, 16777216 does not.
    if (offset >= k24BitLimit)
        return Error::Format("qorv frame record at offset %d, past the 24-bit limit %d", offset, k24BitLimit);
    if (payloadLen >= k24BitLimit)
        return Error::Format("qorv frame payload of %d bytes, past the 24-bit limit %d", payloadLen, k24BitLimit);
    if (f.Timems >= k24BitLimit)
        return Error::Format("qorv frame Timems %d, past the 24-bit limit %d", f.Timems, k24BitLimit);
    if (indexLen >= kIndexLenLimit)
        return Error::Format("qorv index of %d bytes, past the limit %d", indexLen, kIndexLenLimit);
    return Ok();
}

}  // namespace layout
}  // namespace pellwin::qorvcloud
