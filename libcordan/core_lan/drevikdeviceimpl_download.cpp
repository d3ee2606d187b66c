// Record download: a span of the camera's recordings copied to the client
// through a queue per channel of its own, apart from the channel's playback.
// The camera's media come like a playback's, tagged with the download's id
// (see drevikdeviceimpl_vod.cpp for the routing).
#include "core_base/avpacketqueue.h"
#include "core_base/cordanlog.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/drevikdevicelog.h"
#include "core_lan/wyvlannetsdkimpl.h"

using namespace drevikdevicelog;

// ---- guarded accessors ----

AVPacketQueue* DrevikDeviceImpl::getDownloadQueue(unsigned channel) {
    std::lock_guard<std::mutex> lock(vodMutex_);
    return channel < downloadSlots_.size() ? downloadSlots_[channel].queue.get() : nullptr;
}

bool DrevikDeviceImpl::isDownloadEnabled(unsigned channel) {
    std::lock_guard<std::mutex> lock(vodMutex_);
    return channel < downloadSlots_.size() && downloadSlots_[channel].enabled;
}

void DrevikDeviceImpl::setDownloadEnabled(unsigned channel, bool enabled) {
    std::lock_guard<std::mutex> lock(vodMutex_);
    if (channel < downloadSlots_.size()) downloadSlots_[channel].enabled = enabled;
}

void DrevikDeviceImpl::resetDownloadQueue(unsigned channel) {
    // The queue has its own lock; emptying it needs no device lock.
    AVPacketQueue* queue = getDownloadQueue(channel);
    if (queue) queue->reset();
}

// ---- start and stop ----

WyvRetError DrevikDeviceImpl::vodDownloadStart(unsigned channel, const VodDownloadPara& para, unsigned& downloadId) {
    if (!lanContext().sdk->isInited()) {
        CORDAN_WARNING(kTag) << "sdk not inited";
        return NotInited;
    }
    if (channel >= downloadIds_.size()) {
        // Without a slot its id could not be kept, nor its frames queued.
        CORDAN_ERROR(kTag) << QString("%1 --> vod dl start invalid channel %2").arg(getDebugTitle()).arg(channel);
        return InvalidParam;
    }
    mirv_session_s* session = nullptr;
    const WyvRetError open = openCommand(session);
    if (open != Success) return open;
    Message request;
    if (!buildPayload("build vod dl start err",
                      [&](char* out, int capacity) { return WyvMessageParse::buildVodDownload(para, out, capacity); },
                      request))
        return BuildFailed;

    uint32_t id = 0;
    {
        // The id changes before the slot opens, so no frame of the channel's
        // earlier download lands in the new one's queue.
        std::lock_guard<std::mutex> lock(vodMutex_);
        id = nextVodId();
        downloadIds_[channel] = id;
        downloadSlots_[channel].enabled = true;
    }
    resetDownloadQueue(channel);
    downloadId = id;

    const auto lane = static_cast<uint8_t>(channel);
    const int code = drevik_vod_download_start(session, lane, id, reinterpret_cast<const uint8_t*>(request.text),
                                               request.length);
    if (code != MIRV_RET_SUCCESS) {
        CORDAN_ERROR(kTag) << QString("%1 --> vod download start err %2").arg(getDebugTitle()).arg(code);
        setDownloadEnabled(channel, false);
        return code == MIRV_RET_NO_RECORD_OR_LIMIT ? ConnLimitReached : DeviceError;
    }
    const int resumed = drevik_vod_resume(session, lane, id);
    if (resumed == MIRV_RET_SUCCESS) return Success;
    setDownloadEnabled(channel, false);
    CORDAN_ERROR(kTag) << QString("%1 --> vod resume err %2").arg(getDebugTitle()).arg(resumed);
    drevik_vod_download_stop(session, lane, id);
    return DeviceError;
}

WyvRetError DrevikDeviceImpl::vodDownloadStop(unsigned channel, unsigned downloadId) {
    mirv_session_s* session = nullptr;
    const WyvRetError open = openCommand(session);
    if (open != Success) return open;
    const int code = drevik_vod_download_stop(session, static_cast<uint8_t>(channel), downloadId);
    if (code == MIRV_RET_SUCCESS) {
        setDownloadEnabled(channel, false);
        resetDownloadQueue(channel);
        return Success;
    }
    // The camera goes on sending: the slot stays on and keeps the frames.
    CORDAN_ERROR(kTag) << QString("%1 --> vod download stop err %2").arg(getDebugTitle()).arg(code);
    return DeviceError;
}

// ---- description and frames ----

WyvRetError DrevikDeviceImpl::vodGetDownloadSdp(unsigned channel, VodSdp& sdp) {
    std::lock_guard<std::mutex> lock(vodMutex_);
    if (channel >= downloadSdps_.size()) {
        CORDAN_ERROR(kTag) << QString("vod get dl sdp channel %1").arg(channel);
        return InvalidParam;
    }
    sdp = downloadSdps_[channel];
    return Success;
}

WyvRetError DrevikDeviceImpl::vodReadDLFrame(unsigned channel, AVPacket*& packet, int timeoutMs) {
    const WyvChannelStatus status = getConnectStatus();
    if (status != ConnectSucceed) {
        CORDAN_ERROR(kTag) << QString("%1 --> vod read dl frame connet status %2 is invalid")
                                  .arg(getDebugTitle())
                                  .arg(int(status));
        return StatusInvalid;
    }
    AVPacketQueue* queue = getDownloadQueue(channel);
    if (!queue) {
        CORDAN_ERROR(kTag) << QString("%1:%2 --> vod download queue is null when read").arg(getIPAddr()).arg(channel);
        return Failed;
    }
    const WyvRetError rc = readAVDataImpl(queue, packet, timeoutMs);
    if (rc != Success)
        CORDAN_WARNING(kTag) << QString("%1:%2 --> read vod download frame fail %3")
                                    .arg(getDebugTitle())
                                    .arg(channel)
                                    .arg(int(rc));
    return rc;
}

WyvRetError DrevikDeviceImpl::vodWakeReadDLFrameWait(int channel) {
    AVPacketQueue* queue = channel < 0 ? nullptr : getDownloadQueue(static_cast<unsigned>(channel));
    // A reader that finds data is not disturbed.
    if (queue && queue->isEmpty()) queue->push(nullptr);
    return Success;
}
