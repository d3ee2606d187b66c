#include "samplegatherer.h"

#include "easyaac/easyaac.h"

namespace easyaac {

SampleGatherer::SampleGatherer(int inputCodec, int channels, int frameSamples)
    : inputCodec_(inputCodec), frameValues_(static_cast<size_t>(channels) * static_cast<size_t>(frameSamples)) {
    samples_.reserve(frameValues_ * (kMaxFrames + 1));
}

void SampleGatherer::push(int16_t sample) {
    if (samples_.size() - readOffset_ >= frameValues_ * kMaxFrames) readOffset_ += frameValues_;
    if (readOffset_ > 0 && samples_.size() == samples_.capacity()) compact();
    samples_.push_back(sample);
}

void SampleGatherer::compact() {
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(readOffset_));
    readOffset_ = 0;
}

void SampleGatherer::append(const uint8_t* data, size_t length) {
    if (data == nullptr) return;
    switch (inputCodec_) {
    case EASY_AAC_INPUT_G711U:
        for (size_t i = 0; i < length; ++i) push(Easy_G711U_Decode(data[i]));
        break;
    case EASY_AAC_INPUT_G711A:
        for (size_t i = 0; i < length; ++i) push(Easy_G711A_Decode(data[i]));
        break;
    default: {
        size_t i = 0;
        if (hasOddByte_ && length > 0) {
            push(static_cast<int16_t>(oddByte_ | (data[0] << 8)));
            hasOddByte_ = false;
            i = 1;
        }
        for (; i + 1 < length; i += 2) push(static_cast<int16_t>(data[i] | (data[i + 1] << 8)));
        if (i < length) {
            oddByte_ = data[i];
            hasOddByte_ = true;
        }
        break;
    }
    }
}

bool SampleGatherer::hasFrame() const { return samples_.size() - readOffset_ >= frameValues_; }

const int16_t* SampleGatherer::takeFrame() {
    const int16_t* frame = samples_.data() + readOffset_;
    readOffset_ += frameValues_;
    // Nothing is appended until the caller is done with the frame, so the
    // samples stay where they are; the next push compacts when it must.
    return frame;
}

}  // namespace easyaac
