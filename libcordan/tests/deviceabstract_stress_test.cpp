// ctest-labels: tsan
// One device under load from every side at once: a receive thread delivering
// frames, a reader, a thread switching slots on and off and emptying them,
// and a thread calling accessors; then destruction with packets still queued.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "support/stubdevice.h"
#include "testsupport/wait.h"

namespace {

TEST(DeviceAbstractStress, AllThreadsAtOnceThenDestruction) {
    auto device = connectedDevice(2, 4, true);
    WyvDevSrchUserData r = device->getUserData();
    r.streamCount = 4;
    device->setUserData(r);
    device->setVodStreamEnabled(0, true);

    std::atomic<bool> stop{false};
    std::atomic<long> delivered{0}, read{0}, toggles{0}, accesses{0};
    std::vector<uint8_t> bytes(2048, 0x11);

    std::thread writer([&] {
        WyvVideoFrame v;
        v.data = bytes.data();
        WyvAudioFrame a;
        a.data = bytes.data();
        a.length = 160;
        for (uint32_t i = 0; !stop; ++i) {
            v.length = 64 + (i % 1900);
            device->onLiveVideoData(nullptr, int(i % 2), int(i % 2), &v);
            device->onLiveAudioData(nullptr, 1, 0, &a);
            device->handleReceivedVideoData(device->getVodAVQueue(0), &v);
            ++delivered;
        }
    });
    std::thread reader([&] {
        while (!stop) {
            for (auto [ch, st] : {std::pair<int, int>{0, 0}, {1, 1}, {1, 0}}) {
                AVPacket* p = nullptr;
                if (device->readLiveFrame(ch, st, p, 2) == Success && p) {
                    ++read;
                    wyvav_packet_free(&p);
                }
            }
            AVPacket* p = nullptr;
            if (device->vodReadFrame(0, p, 1) == Success) wyvav_packet_free(&p);
        }
    });
    std::thread toggler([&] {
        for (int i = 0; !stop; ++i) {
            device->setStreamEnabled(i % 4, (i / 4) % 2 == 0);
            if (i % 7 == 0) device->resetLiveAVQueue(i % 4);
            if (i % 11 == 0) device->resetVodAVQueue(0);
            if (i % 5 == 0) device->wakeReadLiveFrameWait(i % 2, 0);
            device->vodWakeReadFrameWait(0);
            ++toggles;
            std::this_thread::yield();
        }
    });
    std::thread accessor([&] {
        for (int i = 0; !stop; ++i) {
            WyvVideoEncPara v;
            WyvAudioEncPara a;
            v.width = i;
            device->setLiveCodecInfo(i % 2, 1, v, a);
            device->getLiveCodecInfo(1, i % 2, v, a);
            device->onCodecChanged(nullptr, v, a, i % 4);
            device->getRtspUrls();
            device->setUserData(r);  // the streams per channel the frame path reads, rewritten
            device->getUserData();
            device->setStatusFlag(false);
            device->getConnectStatus();
            device->getHttpUrl();
            device->isSwVersionAtLeast1_12_55();
            unsigned fileId = 0;
            device->vodGetCodecInfo(0, v, a, fileId);
            device->setAlias(QString::number(i));
            device->getAlias();
            ++accesses;
        }
    });

    // Until every thread has had many turns while the others ran.
    const bool raced = ostrel::testsupport::waitUntil(
        [&] { return delivered >= 40000 && read >= 4000 && toggles >= 40000 && accesses >= 4000; },
        std::chrono::seconds(120));
    stop = true;
    for (std::thread* t : {&writer, &reader, &toggler, &accessor}) t->join();
    EXPECT_TRUE(raced) << delivered << " delivered, " << read << " read, " << toggles << " toggles, " << accesses
                       << " accesses";

    EXPECT_GT(delivered.load(), 0);
    EXPECT_GT(read.load(), 0);
    // Fill every queue, then destroy: the queues free what they hold.
    for (int i = 0; i < 4; ++i) device->setStreamEnabled(i, true);
    WyvVideoFrame v;
    v.data = bytes.data();
    v.length = 100;
    for (int i = 0; i < 200; ++i) device->onLiveVideoData(nullptr, i % 2, (i / 2) % 2, &v);
    device.reset();
}

}  // namespace
