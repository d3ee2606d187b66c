#pragma once
// A live source thread over the scripted device, with hooks the tests steer
// it by on its own thread: before each read (to set the device up for that
// read) and before each packet is recorded (to switch recordings at an exact
// packet). The end of its run is handed over through std primitives, and the
// rig holds the scripted device with the real WyvNetDevice around it.
#include <QSharedPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

extern "C" {
#include <libavcodec/packet.h>
}

#include "core_facade/wyvnetdevice.h"
#include "core_live/devicelivethread.h"
#include "scripted_device/scripteddevice.h"
#include "testsupport/thread_state.h"

namespace meltra_test {

// One frame as a device's protocol stack hands it over.
struct LiveFrame {
    bool video = true;
    fake_media::VideoCodec codec = fake_media::VideoCodec::H264;
    const fake_media::Bytes* bytes = nullptr;  // not owned
    int width = 0, height = 0;                 // video
    int audioCodec = 3, rate = 8000, widthCode = 0, channels = 1;  // sound
    int64_t timestamp = 0;
};

// Pictures every 40 ms from `start`, each followed 20 ms later by the sound
// frame of the same number when there is one.
std::vector<LiveFrame> liveFrames(fake_media::VideoCodec codec, const std::vector<fake_media::Bytes>& video, int width,
                                  int height, const std::vector<fake_media::Bytes>& sound = {},
                                  int audioCodec = 3, int64_t start = 1000);

// Pushes frames [from, to) into the slot through the device's frame entry
// points, waiting while its queue holds 120 or more.
void pushFrames(ScriptedDevice& device, int channel, int stream, const std::vector<LiveFrame>& frames, size_t from,
                size_t to);
inline void pushFrames(ScriptedDevice& device, const std::vector<LiveFrame>& frames) {
    pushFrames(device, 0, 0, frames, 0, frames.size());
}

// A connected scripted device whose media start and key-frame requests
// succeed unless scripted otherwise, behind a WyvNetDevice.
struct LiveRig {
    explicit LiveRig(int channels = 1, int streams = 2);
    QSharedPointer<ScriptedDevice> device;
    QSharedPointer<WyvNetDevice> facade;
};

template <class Live>
class HookedLive : public Live {
public:
    using Live::Live;
    using Live::closeDecoderOnPause;
    using Live::getFileTimer;
    using Live::m_decodeThr;

    ~HookedLive() override {
        Live::stop();
        waitForEnd(std::chrono::seconds(30));
        QThread::wait();
    }

    // Read k (1-based) is about to happen.
    std::function<void(int)> beforeRead;
    // Packet k (0-based, every packet that passed the header check) is about
    // to be recorded.
    std::function<void(int, const WyvFrameHeader&)> beforeRecord;

    std::atomic<int> reads{0};
    std::atomic<int> recorded{0};
    std::atomic<int> polls{0};
    // The system id of the thread that reads (see testsupport/thread_state.h).
    std::atomic<pid_t> readerTid{0};

    int readFrame(AVPacket*& packet, int timeoutMs) override {
        readerTid = ostrel::testsupport::systemThreadId();
        const int k = ++reads;
        if (beforeRead) beforeRead(k);
        return Live::readFrame(packet, timeoutMs);
    }

    void beforeSaveMP4(AVPacket* packet) override {
        WyvFrameHeader header;
        std::memcpy(&header, packet->data, sizeof header);
        if (beforeRecord) beforeRecord(recorded, header);
        Live::beforeSaveMP4(packet);
        std::lock_guard<std::mutex> lock(mutex_);
        ++recorded;
        changed_.notify_all();
    }

    // Packets of the last beforeSaveMP4 are recorded once the next read starts.
    bool waitForRecorded(int count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return recorded >= count; });
    }

    bool waitForEnd(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return !running_; });
    }
    bool ended() {
        std::lock_guard<std::mutex> lock(mutex_);
        return !running_;
    }

    void play() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = true;
        }
        Live::play();
    }

protected:
    WyvChannelStatus pollStatus() override {
        ++polls;
        return Live::pollStatus();
    }
    void run() override {
        Live::run();
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
};

// Binds, sets the stream and the short waits tests want.
template <class Live>
void setUp(HookedLive<Live>& thread, const LiveRig& rig, int channel, int stream, int readTimeout = 50) {
    thread.bindDevice(rig.facade);
    thread.setStreamChannel(channel, stream);
    thread.setReadTimeout(readTimeout);
    thread.setOpenSleepTime(200);
}

}  // namespace meltra_test
