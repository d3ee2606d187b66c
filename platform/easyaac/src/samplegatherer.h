#pragma once
// Turns input bytes of one codec into interleaved 16-bit samples and keeps
// them until whole frames can be taken. A PCM byte left over from an odd
// length waits for its partner. A caller that feeds faster than it takes
// frames loses the oldest samples beyond kMaxFrames frames, so memory stays
// bounded whatever the input.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace easyaac {

class SampleGatherer {
public:
    static constexpr int kMaxFrames = 64;

    SampleGatherer(int inputCodec, int channels, int frameSamples);

    void append(const uint8_t* data, size_t length);
    // Whole frames (frameSamples per channel) waiting.
    bool hasFrame() const;
    // The oldest frame's interleaved samples, valid until the next call.
    const int16_t* takeFrame();

private:
    void push(int16_t sample);
    void compact();

    const int inputCodec_;
    const size_t frameValues_;  // samples per frame, all channels
    std::vector<int16_t> samples_;
    size_t readOffset_ = 0;
    bool hasOddByte_ = false;
    uint8_t oddByte_ = 0;
};

}  // namespace easyaac
