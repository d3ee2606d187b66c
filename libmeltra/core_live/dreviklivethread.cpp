#include "core_live/dreviklivethread.h"

#include <cstring>

extern "C" {
#include <libavcodec/packet.h>
}

#include "core_facade/wyvnetdevice.h"
#include "meltralog.h"

const DeviceLiveThread::Profile DrevikLiveThread::profile = {
    "(dklvthr)",
    "DrevikLiveThread",
    false,
    false,
    "%1 not connected (%2)",
    true,
    false,
    false,
    "%1 --> read live frame timeout(%2 ms) ",
    "%1 --> read live frame err %2",
    false,
    {"(dklvthr)", RecordFileLayout::MissingFileReport::IsNotExistsError, true},
};

DrevikLiveThread::DrevikLiveThread(QObject* parent) : DeviceLiveThread(profile, parent) {}

void DrevikLiveThread::stop() { DeviceLiveThread::stop(); }

void DrevikLiveThread::closeVideo() { DeviceLiveThread::closeVideo(); }

void DrevikLiveThread::beforeSaveMP4(AVPacket* packet) {
    // The packet passed the header check on its way here.
    WyvFrameHeader header;
    std::memcpy(&header, packet->data, sizeof header);
    updateAVCodec(header);
}

void DrevikLiveThread::updateAVCodec(const WyvFrameHeader& h) {
    WyvVideoEncPara video{};
    WyvAudioEncPara audio{WyvCodecNone, 0, 0, 1};
    uint32_t codecTag = 0;
    if (getLatestRecordCodec(video, audio, codecTag) != 0) return;
    if (h.kind == 0) {
        if (h.codec == 0) video.codec = WyvCodecH264;
        else if (h.codec == 1) video.codec = WyvCodecH265;
        else MELTRA_WARNING(profile.tag) << QStringLiteral("%1 --> unknown code_id %2").arg(getDebugTitle()).arg(h.codec);
        video.width = h.field16;
        video.height = h.field20;
        video.framerateNum = h.field24;
        video.framerateDen = 1;
        video.reserved = h.field28;
    } else if (h.kind == WyvMediaKindAudio) {
        if (h.codec == 3) audio.codec = WyvCodecG711A;
        else if (h.codec == 4) audio.codec = WyvCodecG711U;
        else if (h.codec == 5) audio.codec = WyvCodecPCM;
        audio.sampleRate = h.field16;
        audio.bitWidth = h.field20;
        audio.channelCount = h.field24;
    }
    updateDeviceAVCodec(video, audio);
}

void DrevikLiveThread::updateDeviceAVCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio) {
    if (!device) {
        logDeviceMissing();
        return;
    }
    const WyvRetError r = device->setLiveCodecInfo(channel, stream, video, audio);
    if (r != Success) MELTRA_ERROR(profile.tag) << QStringLiteral("%1 --> set codec err %2").arg(getDebugTitle()).arg(r);
}
