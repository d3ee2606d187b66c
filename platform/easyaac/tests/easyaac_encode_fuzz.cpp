// Encoders of every input codec fed random bytes in random lengths: the
// first bytes pick codec, channels and rate, each later pair a block length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "easyaac/easyaac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const uint32_t rates[] = {8000, 16000, 44100, 7350, 96000, 7000};
    EasyAACEncoderParam p{};
    p.inputCodec = data[0] % 4;  // 3 is refused
    p.channels = static_cast<uint8_t>(data[1] % 4);
    p.sampleRate = rates[data[2] % 6];
    p.pcmBitSize = (data[2] & 0x80) ? 24 : 16;
    EasyAACEncoder_Handle handle = Easy_AACEncoder_Init(p);
    if (handle == nullptr) return 0;
    static std::vector<uint8_t> out(EASY_AAC_OUTPUT_SIZE);
    size_t at = 3;
    while (at < size) {
        size_t length = data[at] * 7u;
        ++at;
        if (length > size - at) length = size - at;
        unsigned outLength = 0;
        const int r = Easy_AACEncoder_Encode(handle, data + at, static_cast<unsigned>(length), out.data(), &outLength);
        if (r > 0 && (outLength != static_cast<unsigned>(r) || out[0] != 0xFF)) __builtin_trap();
        at += length;
    }
    Easy_AACEncoder_Release(handle);
    return 0;
}
