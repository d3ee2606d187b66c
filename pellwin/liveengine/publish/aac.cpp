/*
 * Reads the leading fields of an AudioSpecificConfig and supplies the constant frame and
 * configuration for silent audio. The silent configuration goes through the same parser: 0x12 0x08
 * splits into 00010, 0100 and 0001, which is object type 2, rate index 4 and one channel.
 */
#include "liveengine/publish/aac.h"

#include "liveengine/flv/bitreader.h"

namespace pellwin::liveengine::publish {

Result<AscInfo> ParseAudioSpecificConfig(const uint8_t* data, size_t n) {
    static const uint32_t rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
    if (n < 2) return Error("aac config: shorter than 2 bytes");
    flv::BitReader r(data, n);
    AscInfo a;
    a.objectType = r.Bits(5);
    // 31 is an escape: six more bits follow, counted from 32.
    if (a.objectType == 31) a.objectType = 32 + r.Bits(6);
    uint32_t index = r.Bits(4);
    // Index 15 means the rate itself follows in 24 bits. The table covers 0 to 12, which leaves 13
    // and 14 as reserved.
    if (index == 15) {
        a.sampleRate = r.Bits(24);
    } else if (index < 13) {
        a.sampleRate = rates[index];
    } else {
        return Error("aac config: reserved sampling frequency index");
    }
    a.channels = r.Bits(4);
    if (r.Failed()) return Error("aac config: cut short");
    if (a.objectType == 0) return Error("aac config: no object type");
    if (a.sampleRate == 0) return Error("aac config: no sampling rate");
    if (a.channels > 7) return Error("aac config: reserved channel configuration");
    return a;
}

// A static, so packets can view its bytes without keeping an owner.
const Bytes& SilentAacFrame() {
    // SCE, tag 0, global gain 100, long window, max_sfb 0, no tools; END.
    static const Bytes frame{0x00, 0xC8, 0x00, 0x07};
    return frame;
}

const Bytes& SilentAacConfig() {
    // AAC-LC (2), 44.1 kHz (index 4), one channel.
    static const Bytes asc{0x12, 0x08};
    return asc;
}

}  // namespace pellwin::liveengine::publish
