// ctest-labels: tsan
// A query, a playback and a download of one Drevik device on three threads
// at once, round after round, with readers of their queues: the request
// logs, the routing by channel and id and the queues under ThreadSanitizer
// (the threads meet only through std and pthread primitives).
#include <atomic>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "drevikdevicefixture.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::localSeconds;
using fake_drevik::recording;
using lantest::QueuedFrame;

class DrevikVodStress : public lantest::DrevikDeviceTest {};

TEST_F(DrevikVodStress, QueryPlaybackAndDownloadOnThreeThreads) {
    const int64_t begin = localSeconds(2024, 5, 5, 10);
    Camera camera;
    // The playback paced at 100 frames a second; the download, as fast as
    // the link goes, with fewer frames than its queue holds.
    fake_drevik::Recording played = recording(begin, begin + 1);
    played.media.fps = 100;
    camera.recordings().add(0, played);
    camera.recordings().add(1, recording(begin, begin + 1));
    camera.recordings().script([](fake_drevik::QueryScript& s) { s.page_size = 1; });
    auto device = connectedDevice(camera, 2);
    ASSERT_TRUE(device);
    constexpr int kRounds = 8;
    std::atomic<int> failures{0};
    std::atomic<int> frames{0};

    auto drain = [&](bool download) {
        for (;;) {
            QueuedFrame f;
            const bool ok = download ? lantest::readDownloadFrame(*device, 1, f, 5000)
                                     : lantest::readVodFrame(*device, 0, f, 5000);
            if (!ok) return false;
            if (f.length == 0) return true;
            ++frames;
        }
    };
    std::thread queries([&] {
        for (int round = 0; round < kRounds; ++round) {
            VodQueryDay q;
            q.queryId = static_cast<uint32_t>(round + 100);
            q.begin = QDateTime::fromSecsSinceEpoch(localSeconds(2024, 5, 5));
            q.end = QDateTime::fromSecsSinceEpoch(localSeconds(2024, 5, 6));
            QList<VodFragment> fragments;
            if (device->vodQueryDay(1, q, fragments, 5000) != Success || fragments.size() != 1) ++failures;
            VodQueryMonth m;
            m.queryId = static_cast<uint32_t>(round + 200);
            m.year = 2024;
            m.month = 5;
            int days = 0;
            if (device->vodQueryMonth(0, m, days, 5000) != Success || days != 1 << 4) ++failures;
        }
    });
    std::thread playbacks([&] {
        for (int round = 0; round < kRounds; ++round) {
            unsigned id = 0;
            const VodStartPara para{QDateTime::fromSecsSinceEpoch(begin), QDateTime::fromSecsSinceEpoch(begin + 1),
                                    QDateTime::fromSecsSinceEpoch(begin)};
            if (device->vodStart(0, para, id) != Success || !drain(false) || device->vodStop(0, id) != Success)
                ++failures;
        }
    });
    std::thread downloads([&] {
        for (int round = 0; round < kRounds; ++round) {
            unsigned id = 0;
            const VodDownloadPara para{QDateTime::fromSecsSinceEpoch(begin), QDateTime::fromSecsSinceEpoch(begin + 1)};
            if (device->vodDownloadStart(1, para, id) != Success || !drain(true) ||
                device->vodDownloadStop(1, id) != Success)
                ++failures;
            device->vodWakeReadDLFrameWait(1);
            device->resetDownloadQueue(1);
        }
    });
    queries.join();
    playbacks.join();
    downloads.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(frames.load(), kRounds * (200 + 50)) << "every frame of every round read once";
    for (unsigned channel : {0u, 1u})
        for (uint32_t id = 100; id < 200 + kRounds; ++id) EXPECT_EQ(device->getVodRequestKind(channel, id), -1);
}

}  // namespace
