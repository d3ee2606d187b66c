// ctest-labels: tsan
// stop() of the FFmpeg source thread from a std::thread while the loop reads
// from the RTSP peer, streaming and blocked on a paused stream: the two meet
// only through the thread's atomics and the join.
#include <gtest/gtest.h>

#include <tarvlog/captureappender.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core_video/ffmpegvideothread.h"
#include "rtsp_peer_process.h"
#include "support/testapplication.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace {

struct StopCase {
    bool paused;
};

// The source thread with its read loop in view: whether it is inside a read,
// how many reads it finished, and its system thread id.
class WatchedThread : public FFmpegVideoThread {
public:
    bool inRead() const { return reading; }

    // Called on the thread after every read.
    int getLatestRecordCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio) override {
        tid = ostrel::testsupport::systemThreadId();
        ++reads;
        return FFmpegVideoThread::getLatestRecordCodec(video, audio);
    }

    std::atomic<pid_t> tid{0};
    std::atomic<int> reads{0};
};

TEST(FFmpegVideoThreadStop, StopFromAnotherThreadEndsTheReads) {
    rtsp_peer::RtspPeer peer({"none", "", "", {"/live=h264,160x120,15,ffffff"}});
    std::string why;
    ASSERT_TRUE(peer.start(&why)) << why;
    for (const StopCase c : {StopCase{false}, StopCase{true}}) {
        SCOPED_TRACE(c.paused ? "blocked on a paused stream" : "streaming");
        ScopedLogCapture log({"meltr"});
        WatchedThread t;
        t.setVideoUrl(QString::fromStdString(peer.url("/live")));
        t.setOpenSleepTime(100);
        t.setReadTimeout(60000);
        t.play();
        std::atomic<bool> stopSent{false};
        std::thread stopper([&] {
            ostrel::testsupport::waitUntil([&] { return t.getIsOk(); }, std::chrono::seconds(60));
            if (c.paused) {
                peer.command("pause");
                // Once the packets in flight are read, the read blocks: the
                // thread asleep inside it, and no read ended since the last look.
                int readsSeen = -1;
                ostrel::testsupport::waitUntil(
                    [&] {
                        const int reads = t.reads;
                        const bool noneEnded = reads == readsSeen;
                        readsSeen = reads;
                        return noneEnded && t.inRead() && ostrel::testsupport::isAsleep(t.tid);
                    },
                    std::chrono::seconds(60), std::chrono::milliseconds(20));
            }
            t.stop();
            stopSent = true;
        });
        stopper.join();
        ASSERT_TRUE(stopSent);
        ASSERT_TRUE(t.wait(60000));
        if (c.paused) {
            EXPECT_GE(log->count("try to stop"), 1);
            ASSERT_TRUE(peer.command("resume"));
        }
        EXPECT_EQ(log->count("teminate rtsp thr"), 1);
        EXPECT_EQ(log->count("restart rtsp thr"), 0);
        EXPECT_FALSE(t.isRunning());
    }
}

}  // namespace
