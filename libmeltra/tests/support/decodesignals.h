#pragma once
// Records what a decode thread announces, in order, through direct
// connections on the decode thread itself: the records the signals point at
// are reused for the next frame, so each event keeps copies of what tests
// look at. Tests wait on the recorded state.
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "core_codec/ffmpeg_codec.h"

class PvProtoDecodeThread;

namespace meltra_test {

struct DecodeEvent {
    enum Type { DecoderDestroyed, RenderStart, UpdateCodecRender, SizeChanged, VideoOK, AudioFormat, AudioOK, Snap };
    Type type = VideoOK;
    std::chrono::steady_clock::time_point at;
    QString codec;            // UpdateCodecRender
    int width = 0;            // UpdateCodecRender, SizeChanged, VideoOK (picture), Snap (RGB)
    int height = 0;
    bool codecChanged = false;  // VideoOK
    uint64_t pts = 0;           // VideoOK, AudioOK
    bool hasRgb = false;        // VideoOK: the RGB record was filled
    bool hardwareColumn = false;  // VideoOK: the picture came as a surface record
    uint8_t centre[3] = {0, 0, 0};  // RGB centre pixel (VideoOK with RGB, Snap)
    int sampleRate = 0, channels = 0, sampleSize = 0;  // AudioFormat
    std::vector<uint8_t> audio;                         // AudioOK
};

class DecodeSignals {
public:
    explicit DecodeSignals(PvProtoDecodeThread* thread);

    std::vector<DecodeEvent> events() const;
    int count(DecodeEvent::Type type) const;
    std::vector<DecodeEvent::Type> types() const;
    void clear();
    // Waits until `done` holds over the events (at most `limit`); its final answer.
    bool waitFor(const std::function<bool(const std::vector<DecodeEvent>&)>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(30));
    bool waitForCount(DecodeEvent::Type type, int atLeast, std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    void add(DecodeEvent event);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DecodeEvent> events_;
};

// The centre pixel of an RGB record.
void rgbCentre(const rgb_frame_s& rgb, uint8_t out[3]);

}  // namespace meltra_test
