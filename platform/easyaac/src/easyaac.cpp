// The C face over AacEncoder.
#include "easyaac/easyaac.h"

#include <memory>

#include "aacencoder.h"

static_assert(sizeof(EasyAACEncoderParam) == 16, "the parameter record is 16 bytes");

extern "C" EasyAACEncoder_Handle Easy_AACEncoder_Init(EasyAACEncoderParam param) {
    std::unique_ptr<easyaac::AacEncoder> encoder = easyaac::AacEncoder::create(
        param.inputCodec, param.channels, static_cast<int>(param.sampleRate), static_cast<int>(param.pcmBitSize));
    return encoder.release();
}

extern "C" int Easy_AACEncoder_Encode(EasyAACEncoder_Handle handle, const uint8_t* in, unsigned inLength,
                                      uint8_t* out, unsigned* outLength) {
    if (handle == nullptr || out == nullptr || outLength == nullptr) return -1;
    *outLength = 0;
    const int length =
        static_cast<easyaac::AacEncoder*>(handle)->encode(in, in != nullptr ? inLength : 0, out, EASY_AAC_OUTPUT_SIZE);
    if (length > 0) *outLength = static_cast<unsigned>(length);
    return length;
}

extern "C" void Easy_AACEncoder_Release(EasyAACEncoder_Handle handle) {
    delete static_cast<easyaac::AacEncoder*>(handle);
}
