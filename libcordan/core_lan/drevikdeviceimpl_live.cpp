// Live streams, key frames and talk. Frames themselves arrive through the
// LAN front end and go onto the base's live queues (DeviceAbstract).
#include <algorithm>
#include <climits>
#include <cstring>

#include "core_base/cordanlog.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/drevikdevicelog.h"
#include "core_lan/wyvlannetsdkimpl.h"

using namespace drevikdevicelog;

int DrevikDeviceImpl::liveSlotOf(int channel, int stream) {
    // The frame path finds its slot with the record's streams per channel;
    // the switch must name the same slot, and a stream number past them
    // would name another channel's.
    const int perChannel = getStreamCountPerChannel();
    if (channel < 0 || stream < 0 || stream >= perChannel) return -1;
    const long long slot = static_cast<long long>(stream) + static_cast<long long>(channel) * perChannel;
    if (slot < 0 || slot >= getLiveQueueCount()) return -1;
    return static_cast<int>(slot);
}

WyvRetError DrevikDeviceImpl::enableMediaTransmit(int channel, int stream, bool enable) {
    if (!lanContext().sdk->isInited()) {
        CORDAN_WARNING(kTag) << "sdk not inited";
        return NotInited;
    }
    // The status is not looked at: a stream may be switched while an upgrade
    // is announced.
    void* handle = getHandle();
    if (!handle) {
        CORDAN_ERROR(kTag) << "handle is null";
        return NotConnected;
    }
    const int slot = liveSlotOf(channel, stream);
    if (slot < 0) {
        CORDAN_ERROR(kTag) << QString("%1 --> channel=%2, stream=%3, size=%4")
                                  .arg(getDebugTitle())
                                  .arg(channel)
                                  .arg(stream)
                                  .arg(getLiveQueueCount());
        return InvalidParam;
    }
    {
        // Two callers switching one slot: only the first one sends.
        std::lock_guard<std::mutex> lock(mutex_);
        if (getStreamEnabled(slot) == enable) return AlreadyDone;
        // Before the request: frames that come while it waits are kept.
        setStreamEnabled(slot, enable);
    }

    auto* session = static_cast<mirv_session_s*>(handle);
    const QString title = getDebugTitle();
    WyvRetError result = Success;
    if (enable) {
        CORDAN_DEBUG(kTag) << QString("live start [%1:%2]").arg(title).arg(stream);
        const int code = drevik_live_start(session, static_cast<uint8_t>(channel), static_cast<uint8_t>(stream));
        if (code != MIRV_RET_SUCCESS) {
            setStreamEnabled(slot, false);
            CORDAN_ERROR(kTag) << QString("live start [%1:%2] err %3").arg(title).arg(stream).arg(code);
            // A refusal is the caller's to know; 115 says the camera has no
            // room for another stream.
            result = code == MIRV_RET_NO_RECORD_OR_LIMIT ? ConnLimitReached : DeviceError;
        }
    } else {
        CORDAN_DEBUG(kTag) << QString("live stop [%1:%2]").arg(title).arg(stream);
        const int code = drevik_live_stop(session, static_cast<uint8_t>(channel), static_cast<uint8_t>(stream));
        if (code != MIRV_RET_SUCCESS)
            CORDAN_ERROR(kTag) << QString("live stop [%1:%2] err %3").arg(title).arg(stream).arg(code);
    }
    if (!getStreamEnabled(slot)) resetLiveAVQueue(slot);
    return result;
}

WyvRetError DrevikDeviceImpl::requestVideoIFrame(int channel, int stream) {
    if (!lanContext().sdk->isInited()) {
        CORDAN_WARNING(kTag) << "sdk not inited";
        return NotInited;
    }
    void* handle = getHandle();
    const WyvChannelStatus status = getConnectStatus();
    if (!handle || channel < 0 || stream < 0 || status != ConnectSucceed) {
        CORDAN_ERROR(kTag) << getDebugTitle() +
                                  QString::asprintf(" --> handle=%p, stream=%d, status=%d", handle, stream, int(status));
        return NotConnected;
    }
    CORDAN_DEBUG(kTag) << QString("live request iframe [%1:%2]").arg(getDebugTitle()).arg(stream);
    const int code = drevik_live_request_iframe(static_cast<mirv_session_s*>(handle), static_cast<uint8_t>(channel),
                                                static_cast<uint8_t>(stream));
    if (code == MIRV_RET_SUCCESS) return Success;
    CORDAN_ERROR(kTag) << QString("%1:%2 --> request i frame failed err %3").arg(getDebugTitle()).arg(stream).arg(code);
    return DeviceError;
}

WyvRetError DrevikDeviceImpl::startTalk(int channel) {
    mirv_session_s* session = nullptr;
    const WyvRetError open = openCommand(session);
    if (open != Success) return open;
    CORDAN_DEBUG(kTag) << QString("talk start %1").arg(getDebugTitle());
    const int code = drevik_talk_start(session, static_cast<uint8_t>(channel));
    const WyvRetError result = finishCommand(code, "%1 --> talk start err %2");
    // 127: another client talks to the camera.
    return code == 127 ? DeviceBusy : result;
}

WyvRetError DrevikDeviceImpl::stopTalk(int channel) {
    CORDAN_DEBUG(kTag) << QString("talk stop %1").arg(getDebugTitle());
    return plainCommand(drevik_talk_stop, static_cast<uint8_t>(channel), "%1 --> talk stop err %2");
}

WyvRetError DrevikDeviceImpl::sendTalkData(int channel, char* data, int length) {
    mirv_session_s* session = nullptr;
    const WyvRetError open = openCommand(session);
    if (open != Success) return open;
    if (length < 0) return InvalidParam;
    return finishCommand(drevik_talk_send_data(session, static_cast<uint8_t>(channel),
                                               reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(length)),
                         "%1 --> talk send data err %2");
}

int DrevikDeviceImpl::handleLiveSdp(unsigned channel, unsigned stream, const unsigned char* sdp, unsigned length) {
    const char* text = reinterpret_cast<const char*>(sdp);
    const int size = text ? static_cast<int>(std::min<unsigned>(length, INT_MAX)) : 0;
    // The camera's text carries no terminator: the line ends with the text
    // (and never runs on past a screenful).
    const int shown = size > 0 ? static_cast<int>(strnlen(text, static_cast<size_t>(std::min(size, kMessageSize)))) : 0;
    CORDAN_DEBUG(kTag) << QString("live sdp: %1, len: %2").arg(QString::fromUtf8(text, shown)).arg(length);
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    const int parsed = WyvMessageParse::parseLiveSdp(text, size, video, audio);
    if (parsed != 0) return parsed;
    if (channel > INT_MAX || stream > INT_MAX) return InvalidParam;
    return setLiveCodecInfo(static_cast<int>(channel), static_cast<int>(stream), video, audio);
}
