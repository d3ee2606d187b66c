// ctest-labels: tsan
// Frame intake driven directly: one thread feeds A/V records into a cloud
// device while another reads them back with the client's reader; the
// queue and the device's locks are all they share.
#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <thread>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "core_base/wyvframeheader.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"

namespace {

QVariantMap avRecord(int format, int seq, const QByteArray& payload, int source = 0) {
    QVariantMap r;
    r.insert("did", "cam-t");
    r.insert("av_format", format);
    r.insert("av_iframe", seq % 10 == 0 ? 1 : 0);
    r.insert("av_channel", 0);
    r.insert("timestamp", qint64(1700000000000LL + seq));
    r.insert("source", source);
    r.insert("payload", QString::fromLatin1(payload.toBase64()));
    return r;
}

QByteArray payloadOf(int seq) { return QByteArray(100 + seq % 50, char('a' + seq % 26)); }

TEST(CloudIntakeThreadsTest, FeederAndReaderMeetOnlyInTheQueue) {
    QorvDeviceImpl device(1, 1);
    QorvDeviceParam param;
    param.did = "cam-t";
    device.setParam(param);
    ASSERT_EQ(device.handleLiveSdp(R"({"Channel":0,"Video":{"Encoder":"H.264","Width":16,"Height":16,)"
                                   R"("FramerateNum":25,"FramerateDen":1},"AudioEnable":1,"Audio":{"Encoder":)"
                                   R"("G711A","SampleRate":8000,"BitWidth":16,"ChannelCount":1}})"),
              0);
    device.setConnectStatus(ConnectSucceed);
    device.setStreamEnabled(0, true);

    constexpr int kFrames = 600;
    std::thread feeder([&] {
        for (int i = 0; i < kFrames; ++i) {
            // Only as far ahead as the queue holds, so nothing is dropped.
            while (device.getLiveAVQueue(0)->isFull()) std::this_thread::yield();
            device.handleLiveData(avRecord(i % 3 == 2 ? 21 : 1, i, payloadOf(i)));
        }
    });
    int read = 0;
    int audio = 0;
    bool ordered = true;
    while (read < kFrames) {
        AVPacket* packet = nullptr;
        // A generous wait: only a hang reaches it.
        const WyvRetError rc = device.readLiveFrame(0, 0, packet, 60000);
        ASSERT_EQ(rc, Success);
        if (!packet) continue;
        WyvFrameHeader header;
        std::memcpy(&header, packet->data, sizeof header);
        const QByteArray data(reinterpret_cast<const char*>(packet->data) + WyvFrameHeaderSize, int(header.length));
        ordered = ordered && header.timestamp == 1700000000000LL + read && data == payloadOf(read);
        if (header.kind == WyvMediaKindAudio) ++audio;
        wyvav_packet_free(&packet);
        ++read;
    }
    feeder.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(audio, kFrames / 3);
}

TEST(CloudIntakeThreadsTest, PlaybackFramesWhilePlaybackStartsAndStops) {
    QorvDeviceImpl device(1, 1);
    device.handleVodSdp(R"({"Channel":0,"FileID":1,"VideoEnable":1,"AudioEnable":0,"Video":{"Encoder":"H.265",)"
                        R"("Width":16,"Height":16,"FramerateNum":25,"FramerateDen":1}})");
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (int i = 0; i < 2000 && !done; ++i) {
            device.handleVodData(avRecord(1, i, payloadOf(i), 2));
            if (i % 100 == 0) device.handleVodEnd();
        }
    });
    int bad = 0;
    auto drain = [&] {
        AVPacket* packet = nullptr;
        while (device.getVodAVQueue(0)->pop(packet, 0) == 0) {
            if (!packet) continue;
            WyvFrameHeader header;
            std::memcpy(&header, packet->data, sizeof header);
            // A frame of the description, or the empty end marker.
            const bool frame = header.codec == 1 && header.field16 == 16 && header.length >= 100;
            if (!frame && header.length != 0) ++bad;
            wyvav_packet_free(&packet);
        }
    };
    for (int round = 0; round < 50; ++round) {
        device.setVodStreamEnabled(0, round % 2 == 0);
        drain();
        std::this_thread::yield();
    }
    done = true;
    feeder.join();
    drain();
    EXPECT_EQ(bad, 0);
    // Once stopped, nothing more is queued.
    device.setVodStreamEnabled(0, false);
    device.handleVodData(avRecord(1, 1, payloadOf(1), 2));
    device.handleVodEnd();
    EXPECT_TRUE(device.getVodAVQueue(0)->isEmpty());
}

}  // namespace
