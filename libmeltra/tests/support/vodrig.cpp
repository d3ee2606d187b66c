/*
 * Sets up a device for playback and download tests, fills its queues and records what a download
 * thread reports. Pictures come from one shared set, are stamped by liveFrames and enter a queue
 * through pushVodFrames, with pushVodEnd called after the last of them. DownloadSignals collects
 * the results under a mutex for the test thread to wait on.
 */
#include "support/vodrig.h"

#include <QDirIterator>

#include <chrono>

#include "testsupport/wait.h"

namespace meltra_test {

VodRig::VodRig(bool connected)
    : device(new ScriptedDevice(1, 2, true)), facade(new WyvNetDevice(device.staticCast<DeviceAbstract>())) {
    if (connected) device->connectAs(QStringLiteral("127.0.0.9"));
    using Slot = ScriptedDevice::Slot;
    // These defaults are set for an unconnected rig as well, so only the connection differs.
    for (Slot s : {Slot::VodStart, Slot::VodStop, Slot::VodPause, Slot::VodResume, Slot::VodSeek, Slot::VodSetSpeed,
                   Slot::DownloadStart, Slot::DownloadStop, Slot::DownloadSdp})
        device->setDefault(s, Success);
}

VodSdp vodSdpOf(int videoCodec, int width, int height, int audioCodec, int fileId) {
    VodSdp sdp;
    sdp.videoEnable = true;
    sdp.fileId = fileId;
    sdp.videoCodec = videoCodec;
    sdp.width = width;
    sdp.height = height;
    sdp.framerateNum = 25;
    sdp.framerateDen = 1;
    // With codec 0 the sound fields keep the defaults of VodSdp.
    if (audioCodec != 0) {
        sdp.audioEnable = true;
        sdp.audioCodec = audioCodec;
        sdp.sampleRate = 8000;
        sdp.bitWidth = 8;
        sdp.channelCount = 1;
    }
    return sdp;
}

DownloadSignals::DownloadSignals(AbstractVideoDLThread& thread) {
    // Direct calls run on the emitting thread, so nothing depends on an event loop in the test.
    // The connections are bound to the thread and not to this object, which must therefore outlive
    // the last signal.
    const auto direct = Qt::DirectConnection;
    auto add = [this](auto change) {
        std::lock_guard<std::mutex> lock(mutex_);
        change(seen_);
        changed_.notify_all();
    };
    QObject::connect(&thread, &AbstractVideoDLThread::sig_downloadStart, &thread,
                     [add] { add([](Seen& s) { ++s.starts; }); }, direct);
    QObject::connect(&thread, &AbstractVideoDLThread::sig_downloadErrConnExceedMax, &thread,
                     [add] { add([](Seen& s) { ++s.exceedMax; }); }, direct);
    QObject::connect(&thread, &AbstractVideoDLThread::sig_downloadError, &thread,
                     [add] { add([](Seen& s) { ++s.errors; }); }, direct);
    QObject::connect(&thread, &AbstractVideoDLThread::sig_downloadFinsh, &thread,
                     [add](bool ok) { add([ok](Seen& s) { s.finishes.push_back(ok); }); }, direct);
    QObject::connect(&thread, &AbstractVideoDLThread::sig_downloadPts, &thread,
                     [add](qlonglong t) { add([t](Seen& s) { s.pts.push_back(t); }); }, direct);
}

DownloadSignals::Seen DownloadSignals::seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

bool DownloadSignals::waitForFinish(std::chrono::seconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also catches a finish that came before the wait, and a failed finish ends it
    // like a successful one.
    return changed_.wait_for(lock, limit, [this] { return !seen_.finishes.empty(); });
}

const std::vector<fake_media::Bytes>& vodFrames160() {
    // Static storage keeps the bytes in place for the frames that vodPictures returns, which point
    // into them.
    static const std::vector<fake_media::Bytes> frames = fake_media::makeH264Frames(75, 160, 120, 25);
    return frames;
}

std::vector<LiveFrame> vodPictures(int count, int64_t start) {
    const std::vector<fake_media::Bytes> none;
    std::vector<LiveFrame> all = liveFrames(fake_media::VideoCodec::H264, vodFrames160(), 160, 120, none, 3, start);
    // The count must lie between 0 and 75: a larger one would append frames whose bytes pointer is
    // null, and pushing dereferences it.
    all.resize(static_cast<size_t>(count));
    return all;
}

void pushVodFrames(ScriptedDevice& device, ScriptedDevice::Queue queue, const std::vector<LiveFrame>& frames,
                   unsigned channel) {
    for (const LiveFrame& f : frames) {
        for (;;) {
            // Waiting for room first keeps the device's queue-full line out of the log.
            while (device.vodQueued(queue, channel) >= DeviceAbstract::kQueueCapacity) QThread::msleep(1);
            const int r = f.video ? device.pushVodVideo(queue, channel, f.codec, *f.bytes, f.width, f.height, f.timestamp)
                                  : device.pushVodAudio(queue, channel, f.audioCodec, *f.bytes, f.rate, f.widthCode,
                                                        f.channels, f.timestamp);
            // The queue may still refuse a frame after the room check, so the same frame is
            // retried before the next one, which keeps the order.
            if (r == 0) break;
            QThread::msleep(1);
        }
    }
}

void pushVodEnd(ScriptedDevice& device, ScriptedDevice::Queue queue, unsigned channel) {
    // Waiting for room as the frames do; a queue that never drains fails the caller's wait instead.
    ostrel::testsupport::waitUntil(
        [&] {
            // The push is tried only when there is room, and its success ends the polling, so the
            // end marker goes in once.
            return device.vodQueued(queue, channel) < DeviceAbstract::kQueueCapacity &&
                   device.pushVodEnd(queue, channel) == 0;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(1));
}

QStringList mp4FilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // Directory iteration promises no order; sorting lets tests compare lists and pick files by
    // index.
    files.sort();
    return files;
}

}  // namespace meltra_test
