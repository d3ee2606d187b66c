// A camera as the live server sees it: FFmpeg-made H.264 or H.265 access
// units (Annex B) and AAC in ADTS frames, as packets of the agent's RPC
// protocol stamped on the camera's clock, plus the sessions' test helpers.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "fake_media/media_source.h"
#include "qorvrtsp/qorvlivesrv/session.h"
#include "testsupport/wait.h"

namespace pellwin::qorvlivesrv::testing {

using namespace std::chrono_literals;

struct Clip {
    fake_media::VideoCodec codec = fake_media::VideoCodec::H264;
    std::vector<Bytes> video;  // a key frame every 25
    std::vector<Bytes> adts;   // 44.1 kHz mono
};

// Made once per program: 50 frames and 2 s of sound.
inline const Clip& H264Clip() {
    static const Clip c = [] {
        Clip k;
        k.video = fake_media::makeH264Frames(50, 320, 240);
        k.adts = fake_media::makeAacFrames(90, 44100, 1);
        return k;
    }();
    return c;
}

inline const Clip& H265Clip() {
    static const Clip c = [] {
        Clip k;
        k.codec = fake_media::VideoCodec::H265;
        k.video = fake_media::makeH265Frames(50, 320, 240);
        return k;
    }();
    return c;
}

inline AVPacketPtr Packet(uint8_t format, bool key, uint64_t ts, Bytes payload, uint64_t seq = 0) {
    auto p = std::make_shared<packets::AVPacket>();
    p->AVFormat = format;
    p->AVIFrame = key ? 1 : 0;
    p->Timestamp = ts;
    p->AVSeq = seq;
    p->Payload = std::move(payload);
    return p;
}

constexpr uint64_t kCameraEpochMs = 1700000000000ULL;

inline AVPacketPtr VideoPacket(const Clip& c, size_t i, uint64_t base = kCameraEpochMs) {
    const uint8_t format = c.codec == fake_media::VideoCodec::H265 ? kFormatH265 : kFormatH264;
    return Packet(format, i % 25 == 0, base + i * 40, c.video[i % c.video.size()], i);
}

inline uint64_t AudioTimeMs(size_t a) { return static_cast<uint64_t>(a) * 1024 * 1000 / 44100; }

inline AVPacketPtr AudioPacket(const Clip& c, size_t a, uint64_t base = kCameraEpochMs) {
    return Packet(kFormatAac, false, base + AudioTimeMs(a), c.adts[a % c.adts.size()], a);
}

// Video frames [from, to) and the sound up to them, in time order.
inline std::vector<AVPacketPtr> Interleaved(const Clip& c, size_t from, size_t to, uint64_t base = kCameraEpochMs) {
    std::vector<AVPacketPtr> out;
    size_t a = 0;
    while (!c.adts.empty() && AudioTimeMs(a) < from * 40) ++a;
    for (size_t i = from; i < to; ++i) {
        out.push_back(VideoPacket(c, i, base));
        for (; !c.adts.empty() && AudioTimeMs(a) < (i + 1) * 40; ++a) out.push_back(AudioPacket(c, a, base));
    }
    return out;
}

// Pushes a camera into a session at 25 fps, video and sound from two
// threads as the agent does, until stopped.
class CameraFeed {
public:
    CameraFeed(SessionPtr s, const Clip& c) : s_(std::move(s)), c_(c) {
        video_ = std::thread([this] {
            auto next = std::chrono::steady_clock::now();
            for (size_t i = 0; !stop_.load(); ++i) {
                (void)s_->Push(VideoPacket(c_, i));
                next += 40ms;
                std::this_thread::sleep_until(next);  // pacing: 25 frames a second
            }
        });
        if (c_.adts.empty()) return;
        audio_ = std::thread([this] {
            auto start = std::chrono::steady_clock::now();
            for (size_t a = 0; !stop_.load(); ++a) {
                (void)s_->Push(AudioPacket(c_, a));
                // pacing: each AAC frame at its own time
                std::this_thread::sleep_until(start + std::chrono::milliseconds(AudioTimeMs(a + 1)));
            }
        });
    }
    ~CameraFeed() {
        stop_.store(true);
        video_.join();
        if (audio_.joinable()) audio_.join();
    }

private:
    SessionPtr s_;
    const Clip& c_;
    std::atomic<bool> stop_{false};
    std::thread video_, audio_;
};

using ostrel::testsupport::waitUntil;

}  // namespace pellwin::qorvlivesrv::testing
