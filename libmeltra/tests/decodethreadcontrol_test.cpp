// ctest-labels: tsan
// One thread pushes packets while another pauses, resumes, requests
// snapshots, changes the hardware name and stops and restarts the decode
// thread: the hand-overs are the queue, atomics and std locks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core_video/pvprotodecodethread.h"
#include "support/decodesignals.h"
#include "support/framepackets.h"

namespace {

using fake_media::VideoCodec;
using meltra_test::DecodeEvent;

TEST(DecodeThreadControl, PushFromOneThreadWhileAnotherControls) {
    const std::vector<fake_media::Bytes> frames = fake_media::makeH264Frames(50, 64, 48, 5);
    const std::vector<fake_media::Bytes> g711 = fake_media::makeG711Frames(50, 160, fake_media::G711Law::ALaw);
    const std::vector<meltra_test::PacketPtr> video = meltra_test::videoPackets(VideoCodec::H264, frames, 64, 48);
    std::vector<meltra_test::PacketPtr> audio;
    for (size_t i = 0; i < g711.size(); ++i)
        audio.push_back(meltra_test::audioPacket(meltra_test::kHeaderG711A, g711[i], 8000, 1, 1, int64_t(i)));

    PvProtoDecodeThread thread;
    thread.setDebugTitle("cam:1");
    thread.setPopTimeout(20);
    meltra_test::DecodeSignals events(&thread);
    thread.startDecode();

    std::atomic<bool> done{false};
    std::thread source([&] {
        for (int round = 0; round < 6; ++round)
            for (size_t i = 0; i < video.size(); ++i) {
                thread.pushPacket(video[i].get());
                thread.pushPacket(audio[i].get());
                if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        done = true;
    });
    std::thread control([&] {
        int turn = 0;
        while (!done) {
            switch (turn++ % 5) {
            case 0:
                thread.pauseDecode(turn % 2 == 0, turn % 3 == 0);
                break;
            case 1:
                thread.resumeDecode();
                break;
            case 2:
                thread.requestSnap();
                thread.setRgbOutput(turn % 2 == 0);
                break;
            case 3:
                thread.setDecodeHardware(turn % 2 == 0 ? "dxva2" : "none");
                break;
            default:
                thread.isDecodePaused();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        thread.resumeDecode();
    });
    source.join();
    control.join();
    ASSERT_TRUE(events.waitForCount(DecodeEvent::VideoOK, 1));
    EXPECT_TRUE(thread.stopDecode());
    // Stopped and started again from another thread, it decodes on.
    events.clear();
    std::thread([&] { thread.startDecode(); }).join();
    for (size_t i = 0; i < 10; ++i) thread.pushPacket(video[i].get());
    ASSERT_TRUE(events.waitForCount(DecodeEvent::VideoOK, 10));
    std::thread([&] { EXPECT_TRUE(thread.stopDecode()); }).join();
}

}  // namespace
