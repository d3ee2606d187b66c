#pragma once
// One AAC-LC encoder: FFmpeg's native "aac" encoder fed planar float through
// swresample, frames of 1024 samples per channel, each handed out with an
// ADTS header built from the encoder's own AudioSpecificConfig (object type,
// rate index, channel configuration), so the header always matches what the
// encoder made.
#include <cstdint>
#include <memory>

#include "samplegatherer.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace easyaac {

class AacEncoder {
public:
    // Null when the encoder cannot take the parameters.
    static std::unique_ptr<AacEncoder> create(int inputCodec, int channels, int sampleRate, int bits);
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // The length of the ADTS frame written to `out` (capacity bytes), or 0.
    int encode(const uint8_t* in, unsigned length, uint8_t* out, unsigned capacity);

private:
    AacEncoder(int inputCodec, int channels);
    bool open(int sampleRate);
    // Feeds whole frames until the encoder hands out a packet; false when none.
    bool fillPacket();

    const int channels_;
    SampleGatherer gatherer_;
    AVCodecContext* ctx_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    bool packetReady_ = false;
    int64_t nextPts_ = 0;
    uint8_t objectType_ = 2;
    uint8_t rateIndex_ = 0;
    uint8_t channelConfig_ = 0;
};

}  // namespace easyaac
