// Playback of the camera's recordings, and the routing of every playback and
// download description and frame by channel and id. The camera's media come
// on the session's playback stream, tagged with the id of their playback or
// download; the front end hands them over on the library's thread.
#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

#include <ostrel/autoevent.h>

#include "core_base/avpacketqueue.h"
#include "core_base/cordanlog.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/drevikdevicelog.h"
#include "core_lan/wyvlannetsdkimpl.h"

using namespace drevikdevicelog;

// ---- members ----

void DrevikDeviceImpl::initVodMembers(int channelCount) {
    const size_t count = static_cast<size_t>(std::max(0, channelCount));
    playbackIds_.assign(count, 0);
    downloadIds_.assign(count, 0);
    vodRequestLogs_.resize(count);
    downloadSdps_.assign(count, VodSdp());
    downloadSlots_.resize(count);
    for (DownloadSlot& slot : downloadSlots_) slot.queue = std::make_unique<AVPacketQueue>(kQueueCapacity);
}

void DrevikDeviceImpl::releaseVodMembers() {
    std::lock_guard<std::mutex> lock(vodMutex_);
    for (VodRequestLogs& logs : vodRequestLogs_) {
        for (auto& entry : logs.month) ostrel::autoevent::close(entry.second.event);
        for (auto& entry : logs.day) ostrel::autoevent::close(entry.second.event);
    }
    vodRequestLogs_.clear();
    downloadSlots_.clear();
    downloadSdps_.clear();
    playbackIds_.clear();
    downloadIds_.clear();
}

uint32_t DrevikDeviceImpl::nextVodId() { return vodIdCounter_.fetch_add(1) + 1; }

unsigned DrevikDeviceImpl::currentPlaybackId(unsigned channel) {
    std::lock_guard<std::mutex> lock(vodMutex_);
    return channel < playbackIds_.size() ? playbackIds_[channel] : 0;
}

unsigned DrevikDeviceImpl::currentDownloadId(unsigned channel) {
    std::lock_guard<std::mutex> lock(vodMutex_);
    return channel < downloadIds_.size() ? downloadIds_[channel] : 0;
}

WyvRetError DrevikDeviceImpl::vodTextCommand(const char* buildText, const std::function<int(char*, int)>& build,
                                             const QString& failText, const VodTextRequest& request) {
    mirv_session_s* session = nullptr;
    const WyvRetError open = openCommand(session);
    if (open != Success) return open;
    Message payload;
    if (!buildPayload(buildText, build, payload)) return BuildFailed;
    return finishCommand(request(session, reinterpret_cast<const uint8_t*>(payload.text), payload.length), failText);
}

// ---- playback ----

WyvRetError DrevikDeviceImpl::vodStart(unsigned channel, const VodStartPara& para, unsigned& vodId) {
    if (!lanContext().sdk->isInited()) {
        CORDAN_WARNING(kTag) << "sdk not inited";
        return NotInited;
    }
    if (channel >= playbackIds_.size()) {
        // Without a slot its id could not be kept, nor its frames queued.
        CORDAN_ERROR(kTag) << QString("%1 --> vod start invalid channel %2").arg(getDebugTitle()).arg(channel);
        return InvalidParam;
    }
    if (getVodStreamEnabled(channel)) {
        CORDAN_WARNING(kTag) << "vod already start";
        return AlreadyDone;
    }
    mirv_session_s* session = nullptr;
    const WyvRetError open = openCommand(session);
    if (open != Success) return open;
    Message request;
    if (!buildPayload("build vod start err",
                      [&](char* out, int capacity) { return WyvMessageParse::buildVodStart(para, out, capacity); },
                      request))
        return BuildFailed;

    uint32_t id = 0;
    {
        // Two starts on one channel at once: only the first one sends. The
        // id changes before the slot opens, so no frame of an earlier
        // playback lands in the new one's queue.
        std::lock_guard<std::mutex> lock(vodMutex_);
        if (getVodStreamEnabled(channel)) {
            CORDAN_WARNING(kTag) << "vod already start";
            return AlreadyDone;
        }
        id = nextVodId();
        playbackIds_[channel] = id;
        setVodStreamEnabled(channel, true);
    }
    resetVodAVQueue(channel);
    vodId = id;

    const QString title = getDebugTitle();
    const auto lane = static_cast<uint8_t>(channel);
    CORDAN_INFO(kTag) << QString("%1 --> vod start %2...").arg(title).arg(id);
    const int code = drevik_vod_start(session, lane, id, reinterpret_cast<const uint8_t*>(request.text),
                                      request.length);
    if (code != MIRV_RET_SUCCESS) {
        setVodStreamEnabled(channel, false);
        CORDAN_ERROR(kTag) << QString("%1 --> vod start %2 err %3").arg(title).arg(id).arg(code);
        return code == MIRV_RET_NO_RECORD_OR_LIMIT ? ConnLimitReached : DeviceError;
    }
    CORDAN_INFO(kTag) << QString("%1 --> vod resume %2...").arg(title).arg(id);
    const int resumed = drevik_vod_resume(session, lane, id);
    if (resumed == MIRV_RET_SUCCESS) return Success;
    setVodStreamEnabled(channel, false);
    CORDAN_ERROR(kTag) << QString("%1 --> vod resume %2 err %3").arg(title).arg(id).arg(resumed);
    // The camera holds a started playback: it must not run on unread.
    drevik_vod_stop(session, lane, id);
    return DeviceError;
}

WyvRetError DrevikDeviceImpl::vodStop(unsigned channel, unsigned vodId) {
    mirv_session_s* session = nullptr;
    const WyvRetError open = openCommand(session);
    if (open != Success) return open;
    if (!getVodStreamEnabled(channel)) return NotConnected;
    CORDAN_INFO(kTag) << QString("%1 --> vod stop %2...").arg(getDebugTitle()).arg(vodId);
    const int code = drevik_vod_stop(session, static_cast<uint8_t>(channel), vodId);
    setVodStreamEnabled(channel, false);
    resetVodAVQueue(channel);
    if (code == MIRV_RET_SUCCESS) return Success;
    CORDAN_ERROR(kTag) << QString("%1 --> vod stop %2 err %3").arg(getDebugTitle()).arg(vodId).arg(code);
    return DeviceError;
}

WyvRetError DrevikDeviceImpl::vodPause(unsigned channel, unsigned vodId) {
    return sessionCommand("%1 --> vod pause err %2", [&](mirv_session_s* session) {
        return drevik_vod_pause(session, static_cast<uint8_t>(channel), vodId);
    });
}

WyvRetError DrevikDeviceImpl::vodResume(unsigned channel, unsigned vodId) {
    return sessionCommand("%1 --> vod resume err %2", [&](mirv_session_s* session) {
        return drevik_vod_resume(session, static_cast<uint8_t>(channel), vodId);
    });
}

// Frames queued before the seek stay queued: the reader tells the new
// position by the time stamps.
WyvRetError DrevikDeviceImpl::vodSeek(unsigned channel, unsigned vodId, const QDateTime& position) {
    return vodTextCommand(
        "dk build vod seek err",
        [&](char* out, int capacity) { return WyvMessageParse::buildVodSeek(position, out, capacity); },
        "%1 --> vod seek err %2", [&](mirv_session_s* session, const uint8_t* text, uint32_t length) {
            return drevik_vod_seek(session, static_cast<uint8_t>(channel), vodId, text, length);
        });
}

WyvRetError DrevikDeviceImpl::vodSetSpeed(unsigned channel, unsigned vodId, int speed) {
    return vodTextCommand(
        "build vod speed err", [&](char* out, int capacity) { return WyvMessageParse::buildVodSpeed(speed, out, capacity); },
        "%1 --> vod set speed err %2", [&](mirv_session_s* session, const uint8_t* text, uint32_t length) {
            return drevik_vod_set_speed(session, static_cast<uint8_t>(channel), vodId, text, length);
        });
}

// ---- descriptions and frames (library thread) ----

void DrevikDeviceImpl::handleVodSdp(unsigned channel, unsigned vodId, const unsigned char* sdp, unsigned length) {
    const char* text = reinterpret_cast<const char*>(sdp);
    const int size = text ? static_cast<int>(std::min<unsigned>(length, INT_MAX)) : 0;
    // The camera's text carries no terminator: the line ends with the text.
    const int shown = size > 0 ? static_cast<int>(strnlen(text, static_cast<size_t>(std::min(size, kMessageSize)))) : 0;
    CORDAN_DEBUG(kTag) << QString("vod sdp vodID: %1, sdp: %2, len: %3")
                              .arg(vodId)
                              .arg(QString::fromUtf8(text, shown))
                              .arg(length);
    if (channel >= playbackIds_.size()) {
        CORDAN_ERROR(kTag) << QString("vod sdp invalid channel %1").arg(channel);
        return;
    }
    VodSdp parsed;
    if (WyvMessageParse::parseVodSdp(text, size, parsed) != 0) return;
    bool playback = false;
    {
        std::lock_guard<std::mutex> lock(vodMutex_);
        if (vodId == playbackIds_[channel]) {
            playback = true;
        } else if (vodId == downloadIds_[channel]) {
            downloadSdps_[channel] = parsed;
            return;
        } else {
            return;
        }
    }
    if (playback) setVodSdp(channel, parsed);
}

DrevikDeviceImpl::VodTarget DrevikDeviceImpl::routeVod(unsigned channel, unsigned vodId) {
    VodTarget target;
    std::lock_guard<std::mutex> lock(vodMutex_);
    if (vodId == playbackIds_[channel]) {
        target.route = getVodStreamEnabled(channel) ? VodRoute::Playback : VodRoute::PlaybackOff;
        if (target.route == VodRoute::Playback) target.queue = getVodAVQueue(channel);
    } else if (vodId == downloadIds_[channel]) {
        const DownloadSlot& slot = downloadSlots_[channel];
        target.route = slot.enabled ? VodRoute::Download : VodRoute::DownloadOff;
        if (target.route == VodRoute::Download) target.queue = slot.queue.get();
    }
    return target;
}

template <class Frame>
void DrevikDeviceImpl::queueVodFrame(unsigned channel, unsigned vodId, Frame* frame, bool audio) {
    const char* media = audio ? "audio" : "video";
    if (channel >= playbackIds_.size()) {
        CORDAN_ERROR(kTag) << QString("vod %1 data invalid channel %2").arg(media).arg(channel);
        return;
    }
    const VodTarget target = routeVod(channel, vodId);
    const char* kind = target.route == VodRoute::Download ? "download" : "";
    switch (target.route) {
    case VodRoute::Playback:
    case VodRoute::Download:
        break;
    case VodRoute::PlaybackOff:
        CORDAN_DEBUG(kTag) << (audio ? QString("invalid vod audio data:[%1:%2:%3]").arg(getDebugTitle()).arg(channel).arg(vodId)
                                     : QString("invalid vod video data:[%1:%2]").arg(getDebugTitle()).arg(channel));
        return;
    case VodRoute::DownloadOff:
        CORDAN_DEBUG(kTag) << (audio ? QString("invalid vod download audio data:[%1:%2:%3]")
                                           .arg(getDebugTitle())
                                           .arg(channel)
                                           .arg(vodId)
                                     : QString("invalid vod dl video data:[%1:%2]").arg(getDebugTitle()).arg(channel));
        return;
    case VodRoute::Unknown:
        CORDAN_ERROR(kTag) << QString("unknown %1 vod id %2").arg(media).arg(vodId);
        return;
    }
    if (!target.queue) {
        CORDAN_ERROR(kTag) << QString("%1:%2 --> vod %3 av queue is null when %4 come in")
                                  .arg(getDebugTitle())
                                  .arg(channel)
                                  .arg(kind)
                                  .arg(media);
        return;
    }
    // The copy and the push run without the VOD mutex; a full queue drops.
    int rc = -1;
    if constexpr (std::is_same_v<Frame, WyvAudioFrame>)
        rc = handleReceivedAudioData(target.queue, frame);
    else
        rc = handleReceivedVideoData(target.queue, frame);
    if (rc == -1)
        CORDAN_WARNING(kTag) << QString("%1:%2 --> handle recv vod %3 %4 err")
                                    .arg(getDebugTitle())
                                    .arg(channel)
                                    .arg(kind)
                                    .arg(media);
}

void DrevikDeviceImpl::handleVodVideoData(unsigned channel, unsigned vodId, WyvVideoFrame* frame) {
    queueVodFrame(channel, vodId, frame, false);
}

void DrevikDeviceImpl::handleVodAudioData(unsigned channel, unsigned vodId, WyvAudioFrame* frame) {
    queueVodFrame(channel, vodId, frame, true);
}
