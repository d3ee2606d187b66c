#include "logic/flvdevice.h"

#include <chrono>
#include <thread>

#include "common/aconvert/convertrow.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "logic/logic.h"
#include "logic/openconvert.h"

namespace pellwin::logic {

namespace {

// The camera takes a moment between being asked for a cover and for its
// streams; asking sooner loses the first command on some models.
constexpr auto kBeforePlay = std::chrono::milliseconds(200);
constexpr auto kBetweenPlays = std::chrono::milliseconds(100);

DevicePlayResult failed(uint64_t code, Error e) {
    DevicePlayResult r;
    r.code = code;
    r.err = std::move(e);
    return r;
}

std::string audioText(const uauser::AudioInfo& a) {
    return Sprintf("{%d %d %d %d %d %d %d}", a.Code, a.Codec, a.Rate, a.Bit, a.Track, a.Render, a.Fps);
}

std::string videoText(const uauser::VideoInfo& v) {
    return Sprintf("{Code:%d Qos:%d Fps:%d Format:%d Render:%d}", v.Code, v.Qos, v.Fps, v.Format, v.Render);
}

DevicePlayResult noConnection(const std::string& uid, const std::string& did) {
    return failed(kCodeNoConnection, Error::Format("uid: %s, did: %s, 没有发现连接", uid, did));
}

}  // namespace

DevicePlayResult devicePlay(const logs::QELogPtr& log, const std::string& uid, const std::string& did, int32_t channel,
                            int32_t qos, int32_t format, bool cover) {
    auto [link, found] = global::GetRavlink(uid, did);
    if (!found || !link) return noConnection(uid, did);

    DevicePlayResult r;
    if (cover) {
        auto shot = uauser::Screenshot(*link, channel);
        if (shot.ok()) {
            r.cover = shot.value();
            log->Infof("获取设备封面 did: %s , qos: %d ,channel: %d , uid: %s, screenshot.Body.Len: %d(%d).", did, qos,
                       channel, uid, static_cast<int64_t>(r.cover->Body.size()), r.cover->Format);
        } else {
            log->Warnf("获取设备封面 did: %s , qos: %d ,channel: %d , uid: %s, screenshot err: %v.", did, qos, channel,
                       uid, shot.error());
        }
    }

    log->Infof("通知设备推流 did: %s , qos: %d ,channel: %d , uid: %s", did, qos, channel, uid);
    std::this_thread::sleep_for(kBeforePlay);
    auto audio = uauser::AudioPlay(*link, channel);
    if (!audio.ok())
        return failed(kCodeDeviceFailed, Error::Format("did: %s , conn.AudioPlay(%v), %s", did, channel, audio.error()));
    r.ai = audio.value();

    std::this_thread::sleep_for(kBetweenPlays);
    auto video = uauser::VideoPlayAdv(*link, channel, qos, 0, format);
    if (!video.ok())
        return failed(kCodeDeviceFailed,
                      Error::Format("did: %s , conn.VideoPlay(%v, %v, %v), %s", did, channel, qos, 0, video.error()));
    r.vi = video.value();
    log->Infof("did: %s , VideoInfo: %+v", did, videoText(r.vi));
    if (global::AudioHander() && r.vi.Code == 0) {
        const auto row = aconvert::ConvertRowFor(aconvert::Direction::kDeviceToClient, r.ai.Codec, r.ai.Rate, 0);
        const auto fd = OpenConvertChannel(did, row, audioText(r.ai), "ai");
        // Marked only with a channel to convert through, as for the audio
        // start command: a mark without one fails every later audio frame.
        if (fd) {
            link->C2aCtype.store(row->type);
            link->C2aState.store(1);
        }
        log->Debugf("audioConvert, C2aState: %d(%d), did: %s, fd: %d.", link->C2aState.load(), link->C2aCtype.load(),
                    did, fd.value_or(0));
    }
    log->Infof("did: %s , AudioInfo: %v", did, audioText(r.ai));
    return r;
}

DevicePlayResult factoryDevicePlay(const logs::QELogPtr& log, const std::string& uid, const std::string& did,
                                   int32_t qos) {
    constexpr int32_t kChannel = 0;
    auto [link, found] = global::GetRavlink(uid, did);
    if (!found || !link) return noConnection(uid, did);

    DevicePlayResult r;
    log->Infof("通知设备推流 did: %s , qos: %d ,channel: %d , uid: %s", did, qos, kChannel, uid);
    std::this_thread::sleep_for(kBeforePlay);
    auto video = uauser::VideoPlay(*link, kChannel, qos, 0);
    if (!video.ok())
        return failed(kCodeDeviceFailed,
                      Error::Format("did: %s , conn.VideoPlay(%v, %v, %v), %s", did, kChannel, qos, 0, video.error()));
    r.vi = video.value();
    log->Infof("did: %s , VideoInfo: %+v", did, videoText(r.vi));

    std::this_thread::sleep_for(kBetweenPlays);
    auto audio = uauser::AudioPlay(*link, kChannel);
    if (!audio.ok())
        return failed(kCodeDeviceFailed, Error::Format("did: %s , conn.AudioPlay(%v), %s", did, kChannel, audio.error()));
    r.ai = audio.value();
    return r;
}

void deviceClose(const logs::QELogPtr& log, const std::string& uid, const std::string& did) {
    auto [link, found] = global::GetRavlink(uid, did);
    if (!found || !link) return;
    auto st = link->Close();
    if (!st.ok()) log->Errorf("did: %s ,Close err: %v", did, st.error());
}

}  // namespace pellwin::logic
