// Cloud recordings made at test time by the container writer: generated
// H.264 access units and AAC frames, one thumbnail, an optional key.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_media/media_source.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"

namespace pellwin::testsupport {

inline constexpr int64_t kStart = 1704448800000;

struct CloudFrame {
    uint8_t av, channel;
    uint32_t timems;
};

// A version-3 container with one thumbnail and the given frames, each
// video frame a generated H.264 access unit, each audio frame AAC.
inline std::string Container(const std::vector<CloudFrame>& frames, const std::string& key = "") {
    const auto video = fake_media::makeH264Frames(static_cast<int>(frames.size()), 320, 240);
    const auto audio = fake_media::makeAacFrames(static_cast<int>(frames.size()));
    qorvcloud::QorvFile w;
    qorvcloud::Header h;
    h.Var = 3;
    h.StartTimems = kStart;
    h.VideoFormat = 1;
    h.AudioFormat = 21;
    h.AudioRate = 1;
    h.AudioBit = 16;
    h.AudioTrack = 1;
    h.Image = 1;
    h.ImageCount = 1;
    if (!key.empty()) {
        h.EncType = 3;
        EXPECT_TRUE(w.SetAesKey(ToBytes(key)).ok());
    }
    EXPECT_TRUE(w.SetAVFormat(h).ok());
    EXPECT_TRUE(w.AppendJPG(ToBytes("thumbnail")).ok());
    for (size_t i = 0; i < frames.size(); ++i) {
        qorvcloud::AVHeader fh;
        fh.AV = frames[i].av;
        fh.IFrame = frames[i].av == 1 && i == 0;
        fh.Channel = frames[i].channel;
        fh.Timems = frames[i].timems;
        EXPECT_TRUE(w.AppendAVFrame(frames[i].av == 1 ? video[i] : audio[i], fh).ok());
    }
    auto packed = w.Pack();
    EXPECT_TRUE(packed.ok());
    return packed.ok() ? std::string(packed.value().begin(), packed.value().end()) : std::string();
}

}  // namespace pellwin::testsupport
