#include "core_lan/wyvlannetsdkimpl.h"

#include <cstring>
#include <limits>

#include "core_base/cordanlog.h"
#include "core_base/wyvtickcount.h"
#include "core_common/typehelper.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/drevikstatus.h"

namespace {

const char* const kTag = "(tltsdkipl)";

// A library frame by its kind: 5 a stream description, 4 audio, 0 to 3
// video (converted); any other kind is dropped.
template <class Sdp, class Audio, class Video>
void dispatchFrame(const mirv_frame_s& frame, Sdp&& sdp, Audio&& audio, Video&& video) {
    switch (frame.frame_type) {
    case 5:
        sdp();
        break;
    case 4: {
        WyvAudioFrame converted;
        TypeHelper::toAudioFrame(frame, converted);
        audio(&converted);
        break;
    }
    case 0:
    case 1:
    case 2:
    case 3: {
        WyvVideoFrame converted;
        TypeHelper::toVideoFrame(frame, converted);
        video(&converted);
        break;
    }
    default:
        break;
    }
}

}  // namespace

WyvLanNetSdkImpl::WyvLanNetSdkImpl(DeviceRegistry& registry, LanLogSink logSink, LanLibraries& libraries,
                                   WyvTickSource& tick, bool searchStages)
    : registry_(registry),
      logSink_(logSink ? std::move(logSink) : LanLogSink(&WyvLanNetSdkImpl::forwardLibraryLine)),
      libraries_(libraries),
      tick_(tick),
      searchStages_(searchStages) {}

WyvLanNetSdkImpl::~WyvLanNetSdkImpl() { release(); }

DeviceRegistry& WyvLanNetSdkImpl::registry() { return registry_; }

void WyvLanNetSdkImpl::setSearchReporter(std::function<void(const WyvDevSrchUserData&)> reporter) {
    reporter_ = std::move(reporter);
}

bool WyvLanNetSdkImpl::isInited() const { return inited_.load() != 0; }

bool WyvLanNetSdkImpl::isAutoSyncTime() const { return autoSyncTime_.load() != 0; }

int WyvLanNetSdkImpl::getHeartbeatInterval() const { return heartbeatInterval_.load(); }

int WyvLanNetSdkImpl::getHeartbeatTimeoutCount() const { return heartbeatTimeoutCount_.load(); }

void WyvLanNetSdkImpl::keepOptions(bool autoSyncTime, int heartbeatInterval, int heartbeatTimeoutCount) {
    autoSyncTime_.store(autoSyncTime ? 1 : 0);
    heartbeatInterval_.store(heartbeatInterval);
    heartbeatTimeoutCount_.store(heartbeatTimeoutCount);
}

void WyvLanNetSdkImpl::setInited(bool inited) { inited_.exchange(inited ? 1 : 0); }

void WyvLanNetSdkImpl::registerDevice(quintptr key, const QSharedPointer<DeviceAbstract>& device) {
    registry_.registerDevice(key, device);
}

void WyvLanNetSdkImpl::unregisterDevice(quintptr key) { registry_.unregisterDevice(key); }

QSharedPointer<DeviceAbstract> WyvLanNetSdkImpl::findDevice(quintptr key) { return registry_.findDevice(key); }

QSharedPointer<DeviceAbstract> WyvLanNetSdkImpl::deviceOf(void* userdata, const char* missing, const int* status,
                                                          const char* name) {
    QSharedPointer<DeviceAbstract> device = findDevice(reinterpret_cast<quintptr>(userdata));
    if (!device) {
        QString line = QString::asprintf("%s=%p", name, userdata);
        if (status) line += QString(" (%1)").arg(*status);
        CORDAN_WARNING(kTag) << line + " " + missing;
    }
    return device;
}

void WyvLanNetSdkImpl::drevik_connect_status_callback(mirv_session_s* session, int status, void* userdata) {
    if (!isInited()) return;
    const QSharedPointer<DeviceAbstract> device = deviceOf(userdata, "not exist", &status);
    if (!device) return;
    device->onConnectResult(session, drevikChannelStatus(status));
}

void WyvLanNetSdkImpl::drevik_live_data_callback(mirv_session_s* session, uint8_t channel, uint8_t stream,
                                                 mirv_frame_s* frame, void* userdata) {
    if (!isInited()) return;
    const QSharedPointer<DeviceAbstract> device = deviceOf(userdata, "not exist");
    if (!device) return;
    auto* drevik = dynamic_cast<DrevikDeviceImpl*>(device.data());
    if (!frame || !drevik) {
        CORDAN_ERROR(kTag) << QString::asprintf("frame=%p, userdata=%p, dev=%p", static_cast<void*>(frame), userdata,
                                                static_cast<void*>(drevik));
        return;
    }
    dispatchFrame(
        *frame, [&] { drevik->handleLiveSdp(channel, stream, frame->data, frame->data_len); },
        [&](WyvAudioFrame* audio) { drevik->onLiveAudioData(session, channel, stream, audio); },
        [&](WyvVideoFrame* video) { drevik->onLiveVideoData(session, channel, stream, video); });
}

void WyvLanNetSdkImpl::drevik_alarm_callback(mirv_session_s*, uint8_t channel, uint8_t* payload, uint32_t len,
                                             void* userdata) {
    if (!isInited()) return;
    const QSharedPointer<DeviceAbstract> device = deviceOf(userdata, "not exist");
    if (!device) return;
    auto* drevik = dynamic_cast<DrevikDeviceImpl*>(device.data());
    if (!payload || !drevik) {
        CORDAN_ERROR(kTag) << QString::asprintf("payload=%p, userdata=%p, dev=%p", static_cast<void*>(payload),
                                                userdata, static_cast<void*>(drevik));
        return;
    }
    drevik->handleAlarm(channel, reinterpret_cast<const char*>(payload), len);
}

void WyvLanNetSdkImpl::drevik_vod_query_callback(mirv_session_s*, uint8_t channel, uint32_t playback_id,
                                                 uint8_t* reply, uint32_t len, void* userdata) {
    if (!isInited()) return;
    const QSharedPointer<DeviceAbstract> device = deviceOf(userdata, "not exist");
    if (!device) return;
    auto* drevik = dynamic_cast<DrevikDeviceImpl*>(device.data());
    if (!drevik) {
        CORDAN_ERROR(kTag) << QString::asprintf("userdata=%p, dev=%p", userdata, static_cast<void*>(drevik));
        return;
    }
    drevik->handleVodQuery(channel, playback_id, reply, len);
}

void WyvLanNetSdkImpl::drevik_vod_data_callback(mirv_session_s*, uint8_t channel, uint32_t playback_id,
                                                mirv_frame_s* frame, void* userdata) {
    if (!isInited()) return;
    const QSharedPointer<DeviceAbstract> device = deviceOf(userdata, "not exist");
    if (!device) return;
    auto* drevik = dynamic_cast<DrevikDeviceImpl*>(device.data());
    if (!drevik) {
        CORDAN_ERROR(kTag) << QString::asprintf("frame=%p, userdata=%p, dev=%p", static_cast<void*>(frame), userdata,
                                                static_cast<void*>(drevik));
        return;
    }
    if (!frame) {
        // The end of a recording: a header-only packet in the reader's queue.
        WyvVideoFrame end;
        drevik->handleVodVideoData(channel, playback_id, &end);
        return;
    }
    dispatchFrame(
        *frame, [&] { drevik->handleVodSdp(channel, playback_id, frame->data, frame->data_len); },
        [&](WyvAudioFrame* audio) { drevik->handleVodAudioData(channel, playback_id, audio); },
        [&](WyvVideoFrame* video) { drevik->handleVodVideoData(channel, playback_id, video); });
}

void WyvLanNetSdkImpl::drevik_disk_format_callback(mirv_session_s* session, int value, void* userdata) {
    if (!isInited()) return;
    const QSharedPointer<DeviceAbstract> device = deviceOf(userdata, "not exist");
    if (device) device->onFormatProgress(session, value);
}

// The cameras' events mean nothing to the client.
void WyvLanNetSdkImpl::drevik_event_callback(mirv_session_s*, int, void*) {}

void WyvLanNetSdkImpl::mirv_log_callback(uint8_t level, const char* line) {
    if (level > 2 || !line) return;
    logSink_(level, libraryText(line));
}

QString WyvLanNetSdkImpl::libraryText(const char* line) {
    size_t length = strnlen(line, static_cast<size_t>(std::numeric_limits<int>::max()));
    while (length > 0 && line[length - 1] == '\n') --length;
    return QString::fromUtf8(line, static_cast<int>(length));
}

void WyvLanNetSdkImpl::forwardLibraryLine(uint8_t level, const QString& text) {
    switch (level) {
    case 0:
        LOG_FATAL(text);
        break;
    case 1:
        LOG_ERROR(text);
        break;
    default:
        LOG_WARNING(text);
        break;
    }
}
