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

namespace {

struct StopCase {
    bool paused;
};

TEST(FFmpegVideoThreadStop, StopFromAnotherThreadEndsTheReads) {
    rtsp_peer::RtspPeer peer({"none", "", "", {"/live=h264,160x120,15,ffffff"}});
    std::string why;
    ASSERT_TRUE(peer.start(&why)) << why;
    for (const StopCase c : {StopCase{false}, StopCase{true}}) {
        SCOPED_TRACE(c.paused ? "blocked on a paused stream" : "streaming");
        ScopedLogCapture log({"meltr"});
        FFmpegVideoThread t;
        t.setVideoUrl(QString::fromStdString(peer.url("/live")));
        t.setOpenSleepTime(100);
        t.setReadTimeout(60000);
        t.play();
        std::atomic<bool> stopSent{false};
        std::thread stopper([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!t.getIsOk() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (c.paused) {
                peer.command("pause");
                // Let the packets in flight drain so the read blocks.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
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
