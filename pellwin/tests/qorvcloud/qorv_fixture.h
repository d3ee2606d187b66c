// Shared pieces of the container tests: live packets, headers and a small
// clip made by the writer.
#pragma once

#include <memory>

#include "baselib/common/clock.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"
#include "qerpc/packets/avpacket.h"

namespace pellwin::qorvcloud::testing {

constexpr uint8_t kVideoFormat = 2;   // a video code (20 or below)
constexpr uint8_t kAudioFormat = 22;  // an audio code (above 20)

inline std::shared_ptr<const packets::AVPacket> livePacket(uint8_t format, int64_t stamp, Bytes payload,
                                                           uint8_t key = 0) {
    auto p = std::make_shared<packets::AVPacket>();
    p->AVFormat = format;
    p->AVIFrame = key;
    p->Timestamp = uint64_t(stamp);
    p->Payload = std::move(payload);
    return p;
}

inline Header v3Header(int64_t start = 1700000000000) {
    Header h;
    h.Var = 3;
    h.StartTimems = start;
    h.VideoFormat = kVideoFormat;
    h.AudioFormat = kAudioFormat;
    h.AudioRate = 1;
    h.AudioBit = 16;
    h.AudioTrack = 1;
    return h;
}

inline Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

}  // namespace pellwin::qorvcloud::testing
