// The LAN front end's libtolvan side: the library's callbacks. Each finds the device by the user context (the
// device's DeviceAbstract address) and calls it on the library's thread.
#include "core_base/cordanlog.h"
#include "core_common/typehelper.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/wyvlannetsdkimpl.h"

namespace {

const char* const kTag = "(tltsdkipl)";

}  // namespace

void WyvLanNetSdkImpl::TOLVAN_CONNECT_CALLBACK(TOLVAN_HANDLE handle, int state, void* user) {
    if (!isInited()) return;
    const QSharedPointer<DeviceAbstract> device = deviceOf(user, "not exist", &state, "prv_da");
    if (!device) return;
    WyvChannelStatus status = UnknownStatus;
    TypeHelper::transform(state, status);
    device->onConnectResult(handle, status);
}

// A frame of either kind, for the device's slot of the frame's handle
// (channel and stream -1: the handle names the slot).
template <class LibraryFrame, class Deliver>
void WyvLanNetSdkImpl::tolvanFrame(LibraryFrame* frame, void* user, Deliver deliver) {
    if (!isInited()) return;
    const QSharedPointer<DeviceAbstract> device = deviceOf(user, "not exist", nullptr, "prv_data");
    if (!device) return;
    if (!frame) {
        CORDAN_ERROR(kTag) << QString::asprintf("frame=%p, prv_data=%p, dev=%p", static_cast<void*>(frame), user,
                                                static_cast<void*>(device.data()));
        return;
    }
    deliver(*device, *frame);
}

void WyvLanNetSdkImpl::TOLVAN_LIVE_VIDEO_CALLBACK(TOLVAN_HANDLE handle, tolv_video_frame_s* frame, void* user) {
    tolvanFrame(frame, user, [handle](DeviceAbstract& device, const tolv_video_frame_s& in) {
        WyvVideoFrame video;
        TypeHelper::toVideoFrame(in, video);
        device.onLiveVideoData(handle, -1, -1, &video);
    });
}

void WyvLanNetSdkImpl::TOLVAN_LIVE_AUDIO_CALLBACK(TOLVAN_HANDLE handle, tolv_audio_frame_s* frame, void* user) {
    tolvanFrame(frame, user, [handle](DeviceAbstract& device, const tolv_audio_frame_s& in) {
        WyvAudioFrame audio;
        TypeHelper::toAudioFrame(in, audio);
        device.onLiveAudioData(handle, -1, -1, &audio);
    });
}

void WyvLanNetSdkImpl::TOLVAN_LIVE_ENCODE_CALLBACK(TOLVAN_HANDLE handle, char* data, int length, void* user) {
    if (!isInited()) return;
    const QSharedPointer<DeviceAbstract> device = deviceOf(user, "not exist", nullptr, "prv_data");
    if (!device) return;
    // What the text leaves out keeps these values.
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    audio.channelCount = 1;
    int streamIndex = -1;
    if (WyvMessageParse::parseCodecInfo(data, length, video, audio, streamIndex) == -1) {
        CORDAN_ERROR(kTag) << "parse json err";
        return;
    }
    device->onCodecChanged(handle, video, audio, streamIndex);
}

void WyvLanNetSdkImpl::TOLVAN_DISK_FORMAT_CALLBACK(TOLVAN_HANDLE handle, int value, void* user) {
    if (!isInited()) return;
    const QSharedPointer<DeviceAbstract> device = deviceOf(user, "not exist", nullptr, "prv_data");
    if (device) device->onFormatProgress(handle, value);
}

void WyvLanNetSdkImpl::TOLVAN_EVENT_CALLBACK(TOLVAN_HANDLE, char*, int, void*) {}

void WyvLanNetSdkImpl::TOLVAN_NOTIFY_CALLBACK(TOLVAN_HANDLE, int, void*) {}
