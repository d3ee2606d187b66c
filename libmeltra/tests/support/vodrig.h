#pragma once
// What the playback and download tests share: a connected scripted device
// with one playback channel whose playback and download operations succeed
// unless scripted otherwise, behind a real WyvNetDevice; the description of
// a stream; and the signals of a download, recorded on the emitting thread
// and handed over through std primitives.
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core_facade/wyvnetdevice.h"
#include "core_videobase/abstractvideodlthread.h"
#include "scripted_device/scripteddevice.h"
#include "support/livethreads.h"

namespace meltra_test {

struct VodRig {
    explicit VodRig(bool connected = true);
    QSharedPointer<ScriptedDevice> device;
    QSharedPointer<WyvNetDevice> facade;
};

// A description with video of that codec and size (file id 1) and, with a
// sound codec (33 or 34), 8 kHz mono 8-bit sound.
VodSdp vodSdpOf(int videoCodec, int width, int height, int audioCodec = 0, int fileId = 1);

class DownloadSignals {
public:
    explicit DownloadSignals(AbstractVideoDLThread& thread);

    struct Seen {
        int starts = 0;
        int exceedMax = 0;
        int errors = 0;
        std::vector<bool> finishes;
        std::vector<qlonglong> pts;
    };
    Seen seen() const;
    // True once a finish arrived (false after a limit only a hang reaches).
    bool waitForFinish(std::chrono::seconds limit = std::chrono::seconds(60)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Seen seen_;
};

// 75 H.264 pictures of 160 x 120 (key frames at 0, 25, 50), made once, and
// `count` of them as a stream from `start` on, 40 ms apart.
const std::vector<fake_media::Bytes>& vodFrames160();
std::vector<LiveFrame> vodPictures(int count, int64_t start);

// Pushes the frames into the channel's playback or download queue, waiting
// while it is full.
void pushVodFrames(ScriptedDevice& device, ScriptedDevice::Queue queue, const std::vector<LiveFrame>& frames,
                   unsigned channel = 0);
// The end of the recording into the queue, once it has room: a full queue
// refuses the empty packet as it refuses any other.
void pushVodEnd(ScriptedDevice& device, ScriptedDevice::Queue queue, unsigned channel = 0);

// Every MP4 file under `folder`, at any depth, sorted.
QStringList mp4FilesUnder(const QString& folder);

}  // namespace meltra_test
