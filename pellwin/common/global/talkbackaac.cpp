#include "common/global/talkbackaac.h"

namespace pellwin::global {

namespace {

constexpr size_t kAdtsLen = 7;
constexpr size_t kAdtsMaxFrame = (1u << 13) - 1;

}  // namespace

Result<TalkbackAacConfig> ParseTalkbackAsc(const uint8_t* data, size_t n) {
    if (n < 2) return Error::Format("AudioSpecificConfig of %d bytes", static_cast<int64_t>(n));
    TalkbackAacConfig c;
    c.objectType = static_cast<uint8_t>(data[0] >> 3);
    c.samplingIndex = static_cast<uint8_t>(((data[0] & 0x07) << 1) | (data[1] >> 7));
    c.channels = static_cast<uint8_t>((data[1] >> 3) & 0x0F);
    if (c.objectType < 1 || c.objectType > 4)
        return Error::Format("AudioSpecificConfig, object type %d has no ADTS profile", c.objectType);
    if (c.samplingIndex > 12) return Error::Format("AudioSpecificConfig, sampling index %d", c.samplingIndex);
    if (c.channels < 1 || c.channels > 7) return Error::Format("AudioSpecificConfig, channels %d", c.channels);
    return c;
}

Result<Bytes> AdtsFrame(const TalkbackAacConfig& c, const uint8_t* data, size_t n) {
    const size_t len = kAdtsLen + n;
    if (len > kAdtsMaxFrame) return Error::Format("AAC frame of %d bytes is too long for ADTS", static_cast<int64_t>(n));
    Bytes out;
    out.reserve(len);
    out.push_back(0xFF);
    out.push_back(0xF1);  // MPEG-4, layer 0, no CRC
    out.push_back(static_cast<uint8_t>(((c.objectType - 1) << 6) | (c.samplingIndex << 2) | (c.channels >> 2)));
    out.push_back(static_cast<uint8_t>(((c.channels & 0x03) << 6) | (len >> 11)));
    out.push_back(static_cast<uint8_t>((len >> 3) & 0xFF));
    out.push_back(static_cast<uint8_t>(((len & 0x07) << 5) | 0x1F));
    out.push_back(0xFC);  // buffer fullness all ones (VBR), one raw block
    out.insert(out.end(), data, data + n);
    return out;
}

}  // namespace pellwin::global
