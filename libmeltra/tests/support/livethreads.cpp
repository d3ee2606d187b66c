/*
 * Lays out picture and sound frames on one timeline and feeds a slice of them into a stream queue
 * of the scripted device. LiveFrame only points at its media bytes, so the vectors given to
 * liveFrames must outlive every push and must not be resized in between.
 */
#include "support/livethreads.h"

namespace meltra_test {

LiveRig::LiveRig(int channels, int streams)
    : device(new ScriptedDevice(channels, streams)),
      facade(new WyvNetDevice(device.staticCast<DeviceAbstract>())) {
    device->connectAs(QStringLiteral("127.0.0.7"));
    device->setDefault(ScriptedDevice::Slot::MediaStart, Success);
    device->setDefault(ScriptedDevice::Slot::MediaStop, Success);
    device->setDefault(ScriptedDevice::Slot::RequestVideoIFrame, Success);
}

std::vector<LiveFrame> liveFrames(fake_media::VideoCodec codec, const std::vector<fake_media::Bytes>& video, int width,
                                  int height, const std::vector<fake_media::Bytes>& sound, int audioCodec,
                                  int64_t start) {
    std::vector<LiveFrame> out;
    for (size_t i = 0; i < video.size(); ++i) {
        LiveFrame v;
        v.codec = codec;
        v.bytes = &video[i];
        v.width = width;
        v.height = height;
        // With start 1000, picture 2 gets 1080 and the sound frame behind it 1100.
        v.timestamp = start + 40 * static_cast<int64_t>(i);
        out.push_back(v);
        // The pictures set the length: missing sound leaves a picture on its own, surplus sound is
        // dropped.
        if (i < sound.size()) {
            LiveFrame a;
            a.video = false;
            a.bytes = &sound[i];
            a.audioCodec = audioCodec;
            a.widthCode = audioCodec == 5 ? 1 : 0;
            a.timestamp = v.timestamp + 20;
            out.push_back(a);
        }
    }
    return out;
}

void pushFrames(ScriptedDevice& device, int channel, int stream, const std::vector<LiveFrame>& frames, size_t from,
                size_t to) {
    // Queues are numbered channel by channel: with 2 streams each, channel 1, stream 0 is queue 2.
    const int index = channel * device.getStreamCountPerChannel() + stream;
    for (size_t i = from; i < to && i < frames.size(); ++i) {
        while (device.queued(index) >= 120) QThread::msleep(1);
        const LiveFrame& f = frames[i];
        if (f.video)
            device.pushVideo(channel, stream, f.codec, *f.bytes, f.width, f.height, f.timestamp);
        else
            device.pushAudio(channel, stream, f.audioCodec, *f.bytes, f.rate, f.widthCode, f.channels, f.timestamp);
    }
}

}  // namespace meltra_test
