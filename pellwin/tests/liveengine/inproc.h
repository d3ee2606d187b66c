// In-process helpers for the publish and HTTP-FLV tests: a viewer that
// keeps what the hub gives it, the kept tags as flvcheck's FLV, and the
// fake media as a camera hands it over (Annex B access units, raw AAC with
// its AudioSpecificConfig).
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "fake_media/flv_writer.h"
#include "fake_media/media_source.h"
#include "flvcheck/flv_reader.h"
#include "liveengine/hub/hub.h"

namespace pellwin::liveengine::testing {

class Keeper : public hub::Subscriber {
public:
    struct Got {
        hub::PacketPtr p;
        uint32_t ts;
    };
    bool Send(const hub::PacketPtr& p, uint32_t ts) override {
        std::lock_guard<std::mutex> l(mu_);
        got_.push_back({p, ts});
        cv_.notify_all();
        return true;
    }
    void Close(bool publisherLeft) override {
        std::lock_guard<std::mutex> l(mu_);
        closed_ = true;
        ended_ = publisherLeft;
        cv_.notify_all();
    }
    hub::SubscriberStat SubStat() const override { return {"TEST", "here", 0, 0, 0}; }
    hub::SessionEventInfo Event() const override {
        hub::SessionEventInfo e;
        e.Protocol = "TEST";
        e.BaseType = "SUB";
        return e;
    }
    std::vector<Got> Packets() const {
        std::lock_guard<std::mutex> l(mu_);
        return got_;
    }
    bool Closed() const {
        std::lock_guard<std::mutex> l(mu_);
        return closed_;
    }
    template <class Pred>
    bool WaitFor(Pred pred, std::chrono::seconds t = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> l(mu_);
        return cv_.wait_for(l, t, [&] { return pred(got_); });
    }
    flvcheck::Flv Flv() const {
        flvcheck::Flv f;
        f.audioFlag = f.videoFlag = true;
        for (const auto& g : Packets()) f.tags.push_back({g.p->typeId, g.ts, g.p->Flat()});
        return f;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Got> got_;
    bool closed_ = false, ended_ = false;
};

// A camera's stream: video access units and raw AAC frames (ADTS headers
// taken off) with their configuration.
struct CameraMedia {
    std::vector<Bytes> video;
    std::vector<Bytes> aac;
    Bytes asc;
};

inline CameraMedia MakeCameraMedia(int frames, fake_media::VideoCodec codec = fake_media::VideoCodec::H264,
                                   bool audio = true) {
    CameraMedia m;
    fake_media::VideoSettings v;
    v.codec = codec;
    m.video = fake_media::makeVideoFrames(v, frames);
    if (audio) {
        // 40 ms of video is 1.72 AAC frames at 44.1 kHz.
        auto adts = fake_media::makeAacFrames(frames * 2, 44100, 1);
        if (!adts.empty()) m.asc = fake_media::aacAudioSpecificConfig(adts.front());
        for (auto& f : adts) m.aac.emplace_back(f.begin() + 7, f.end());
    }
    return m;
}

}  // namespace pellwin::liveengine::testing
