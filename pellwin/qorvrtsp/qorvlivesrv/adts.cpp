#include "qorvrtsp/qorvlivesrv/adts.h"

#include "baselib/common/format.h"

namespace pellwin::qorvlivesrv {

std::string AdtsHeader::String() const {
    return Sprintf("{AudioObjectType:%d SamplingFrequencyIndex:%d ChannelConfiguration:%d FrameLength:%d}",
                   AudioObjectType, SamplingFrequencyIndex, ChannelConfiguration, FrameLength);
}

Bytes AdtsHeader::AudioSpecificConfig() const {
    const unsigned v = (static_cast<unsigned>(AudioObjectType & 0x1f) << 11) |
                       (static_cast<unsigned>(SamplingFrequencyIndex & 0x0f) << 7) |
                       (static_cast<unsigned>(ChannelConfiguration & 0x0f) << 3);
    return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xff)};
}

Result<AdtsHeader> ReadAdtsHeader(const uint8_t* d, size_t n) {
    if (n < kAdtsHeaderLen) return Error::Format("adts header: %d bytes, want %d", n, kAdtsHeaderLen);
    AdtsHeader h;
    h.AudioObjectType = static_cast<uint8_t>(((d[2] >> 6) & 0x03) + 1);
    h.SamplingFrequencyIndex = static_cast<uint8_t>((d[2] >> 2) & 0x0f);
    h.ChannelConfiguration = static_cast<uint8_t>(((d[2] & 0x01) << 2) | ((d[3] >> 6) & 0x03));
    h.FrameLength = static_cast<uint16_t>(((d[3] & 0x03) << 11) | (d[4] << 3) | ((d[5] >> 5) & 0x07));
    return h;
}

}  // namespace pellwin::qorvlivesrv
