// ctest-labels: tsan
// The LAN front end's playback-query and playback-data callbacks: frame
// kinds to their handlers, the library's null frame as the end of a
// recording, results to the query's record, and user data that is unknown,
// of another kind of device or arrives before the start.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "drevikdevicefixture.h"
#include "drevikquerylogdevice.h"
#include "support/stubdevice.h"

namespace {

using fake_drevik::Camera;
using Sdk = WyvLanNetSdkImpl;

// The implicit conversion to DeviceAbstract* happens before the one to void*, so the result
// matches the keys that the tests register with a cast to the same base.
void* userdataOf(DeviceAbstract* device) { return device; }

// The kinds and lengths of the packets a queue holds, taken out.
std::vector<std::pair<uint32_t, uint32_t>> drain(AVPacketQueue* queue) {
    // Kind and length are kept as a pair, which lets an end marker, {0, 0}, be told from a frame
    // of kind 0 that has data.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    AVPacket* packet = nullptr;
    while (!queue->isEmpty() && queue->pop(packet, 0) == 0) {
        lantest::QueuedFrame f;
        if (lantest::unpackFrame(packet, f)) out.emplace_back(f.kind, f.length);
    }
    return out;
}

class WyvLanNetSdkImplVod : public lantest::DrevikDeviceTest {};

TEST_F(WyvLanNetSdkImplVod, DataKindsReachTheirHandlersAndNoFrameIsTheEnd) {
    Camera camera;
    auto device = makeDevice(camera, 1, 2);
    // A device that never played: the channel's ids are 0.
    device->setVodStreamEnabled(0, true);
    // Playback and download are both enabled under id 0, so each frame sent below could belong to
    // either. The queues then show which one gets it.
    device->setDownloadEnabled(0, true);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    // Kind 5, the description, is sent separately further down. Kinds 6, 7 and 255 have no handler
    // and must leave no packet.
    for (uint32_t kind : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 255u}) {
        mirv_frame_s frame{};
        frame.frame_type = kind;
        frame.data = bytes;
        frame.data_len = sizeof bytes;
        frame.audio.channel_count = 1;
        sdk().drevik_vod_data_callback(nullptr, 0, 0, &frame, userdataOf(device.data()));
    }
    // A null frame is refused by the live callback, but here it has a meaning: it is queued as an
    // empty packet behind the five data packets, so a reader gets all the data before it sees the
    // end.
    sdk().drevik_vod_data_callback(nullptr, 0, 0, nullptr, userdataOf(device.data()));
    using Packet = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(drain(device->getVodAVQueue(0)),
              (std::vector<Packet>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {WyvMediaKindAudio, 5}, {0, 0}}))
        << "playback wins over a download of the same id";
    EXPECT_TRUE(device->getDownloadQueue(0)->isEmpty());

    const char sdp[] = "{\"Channel\":0,\"FileID\":3,\"VideoEnable\":1,\"AudioEnable\":0,"
                       "\"Video\":{\"Encoder\":\"H.265\",\"Width\":1280,\"Height\":720}}";
    mirv_frame_s description{};
    description.frame_type = 5;
    description.data = reinterpret_cast<const uint8_t*>(sdp);
    // Without the terminating zero; the log line checked below has to show this same length.
    description.data_len = sizeof sdp - 1;
    sdk().drevik_vod_data_callback(nullptr, 0, 0, &description, userdataOf(device.data()));
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    unsigned fileId = 0;
    ASSERT_EQ(device->vodGetCodecInfo(0, video, audio, fileId), Success);
    EXPECT_EQ(video.codec, WyvCodecH265);
    EXPECT_EQ(video.width, 1280);
    EXPECT_EQ(fileId, 3u);
    EXPECT_TRUE(device->getVodAVQueue(0)->isEmpty()) << "a description is no frame";
    EXPECT_EQ(logCount(QString("vod sdp vodID: 0, sdp: %1, len: %2").arg(sdp).arg(sizeof sdp - 1)), 1);

    // A broken description keeps the record.
    const uint8_t broken[] = {'{', '"', 'C'};
    // Three bytes of unfinished JSON with no terminating zero, so the handler must stay within
    // data_len. Parsing fails, and the H.265 record stored before has to survive.
    description.data = broken;
    description.data_len = sizeof broken;
    sdk().drevik_vod_data_callback(nullptr, 0, 0, &description, userdataOf(device.data()));
    ASSERT_EQ(device->vodGetCodecInfo(0, video, audio, fileId), Success);
    EXPECT_EQ(video.codec, WyvCodecH265);
}

TEST_F(WyvLanNetSdkImplVod, ResultsReachTheQueryRecord) {
    Camera camera;
    // Two channels, so 0 and 1 are valid below and 7 is not.
    QSharedPointer<QueryLogDevice> device(new QueryLogDevice(2, 2, lan().lan()));
    device->setParam(QStringLiteral("127.0.0.1"), camera.port());
    sdk().registerDevice(reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(device.data())), device);
    VodQueryMonth query;
    query.queryId = 12;
    ASSERT_EQ(device->createVodQryMonthReqLog(1, query), Success);
    // The month query is reported as kind 1; -1 stands for no record under that channel and id.
    EXPECT_EQ(device->getVodRequestKind(1, 12), 1);
    EXPECT_EQ(device->getVodRequestKind(0, 12), -1) << "per channel";
    uint8_t wrongChannel[] = "{\"Days\":3}";
    // The id is right, but the record belongs to channel 1. The reply for channel 0 finds no
    // record and the one for channel 7 is out of range, so their 3 days must not show up in the
    // result.
    sdk().drevik_vod_query_callback(nullptr, 0, 12, wrongChannel, sizeof wrongChannel - 1, userdataOf(device.data()));
    sdk().drevik_vod_query_callback(nullptr, 7, 12, wrongChannel, sizeof wrongChannel - 1, userdataOf(device.data()));
    EXPECT_EQ(logCount("vod query invalid channel 7"), 1);
    int days = 0;
    // A wait of 0 only looks: it fails because neither reply above completed the record.
    EXPECT_FALSE(device->waitVodQryMonthResult(1, 12, 0, days));
    uint8_t result[] = "{\"Days\":9}";
    // The reply comes from a second thread, as it would from the library. It may arrive before or
    // during the wait, and both orders have to work; 20000 is only the upper limit.
    std::thread library([&] {
        sdk().drevik_vod_query_callback(nullptr, 1, 12, result, sizeof result - 1, userdataOf(device.data()));
    });
    EXPECT_TRUE(device->waitVodQryMonthResult(1, 12, 20000, days));
    library.join();
    EXPECT_EQ(days, 9);
    // Releasing drops the record, so its kind goes back to -1.
    device->releaseVodQryMonthReqLog(1, 12);
    EXPECT_EQ(device->getVodRequestKind(1, 12), -1);
    sdk().unregisterDevice(reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(device.data())));
}

// A camera that sends span after span grows a day's record only so far.
TEST_F(WyvLanNetSdkImplVod, ADayRecordHoldsABoundedNumberOfSpans) {
    Camera camera;
    QSharedPointer<QueryLogDevice> device(new QueryLogDevice(1, 2, lan().lan()));
    sdk().registerDevice(reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(device.data())), device);
    VodQueryDay query;
    query.queryId = 5;
    ASSERT_EQ(device->createVodQryDayReqLog(0, query), Success);
    // Builds a reply with the given number of equal one-second spans. It announces 20000 in total,
    // more than the test ever sends, so the record never counts as complete.
    auto message = [](int spans) {
        std::string text = "{\"SumNum\":20000,\"VodList\":[";
        for (int i = 0; i < spans; ++i)
            text += std::string(i ? "," : "") + "{\"BeginTime\":\"20240505T100000\",\"EndTime\":\"20240505T100001\"}";
        return text + "]}";
    };
    // Four replies of 2500 spans fill the record to exactly 10000. Equal spans are not merged, or
    // the limit would not be reached.
    std::string full = message(2500);
    for (int i = 0; i < 4; ++i)
        sdk().drevik_vod_query_callback(nullptr, 0, 5, reinterpret_cast<uint8_t*>(full.data()),
                                       static_cast<uint32_t>(full.size()), userdataOf(device.data()));
    std::string one = message(1);
    // One more span would make 10001. It is dropped and logged, and the count of one line shows
    // that the four replies up to the limit passed without it.
    sdk().drevik_vod_query_callback(nullptr, 0, 5, reinterpret_cast<uint8_t*>(one.data()),
                                   static_cast<uint32_t>(one.size()), userdataOf(device.data()));
    EXPECT_EQ(logCount("vod query day 5 spans over 10000"), 1);
    QList<VodFragment> fragments;
    // The wait fails because 10000 of the announced 20000 arrived, yet it still hands out the
    // spans collected so far.
    EXPECT_FALSE(device->waitVodQryDayResult(0, 5, 0, fragments));
    EXPECT_EQ(fragments.size(), 10000);
    device->releaseVodQryDayReqLog(0, 5);
    sdk().unregisterDevice(reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(device.data())));
}

TEST_F(WyvLanNetSdkImplVod, UnknownAndForeignUserDataOnlyLog) {
    void* const stranger = reinterpret_cast<void*>(0x5a5a0);
    QSharedPointer<DeviceAbstract> other(new StubDevice(1, 2, true));
    sdk().registerDevice(reinterpret_cast<quintptr>(other.data()), other);
    // Playback is enabled on the stub, so an empty queue at the end shows that the callbacks
    // refused the device, not that its stream was off.
    other->setVodStreamEnabled(0, true);
    uint8_t reply[] = "{\"Days\":1}";
    mirv_frame_s frame{};
    frame.frame_type = 1;
    // Both addresses get the same three calls. The unknown one logs three equal lines; the stub is
    // found but is no Drevik device, so its three lines carry a null dev.
    for (void* userdata : {stranger, userdataOf(other.data())}) {
        sdk().drevik_vod_query_callback(nullptr, 0, 1, reply, sizeof reply - 1, userdata);
        sdk().drevik_vod_data_callback(nullptr, 0, 1, &frame, userdata);
        sdk().drevik_vod_data_callback(nullptr, 0, 1, nullptr, userdata);
    }
    EXPECT_EQ(logCount(QString::asprintf("(tltsdkipl) userdata=%p not exist", stranger)), 3);
    void* const none = nullptr;
    EXPECT_EQ(logCount(QString::asprintf("userdata=%p, dev=%p", userdataOf(other.data()), none)), 3);
    // Of the stub's three lines only the one for the real frame has this pointer in it. The null
    // frame is refused as well and is not taken as the end of a recording.
    EXPECT_EQ(logCount(QString::asprintf("frame=%p, userdata=%p, dev=%p", static_cast<void*>(&frame),
                                         userdataOf(other.data()), none)),
              1);
    EXPECT_TRUE(other->getVodAVQueue(0)->isEmpty());
    sdk().unregisterDevice(reinterpret_cast<quintptr>(other.data()));

    // Before the start nothing is looked at.
    Camera camera;
    auto device = makeDevice(camera);
    // Enabled before the stop, so that the frame sent below would be queued if the callback still
    // took it.
    device->setVodStreamEnabled(0, true);
    stopFrontEnd();
    // Taken after the stop, whose own lines must not be counted.
    const int before = logMessages().size();
    sdk().drevik_vod_data_callback(nullptr, 0, 0, &frame, userdataOf(device.data()));
    sdk().drevik_vod_query_callback(nullptr, 0, 0, reply, sizeof reply - 1, stranger);
    EXPECT_TRUE(device->getVodAVQueue(0)->isEmpty());
    EXPECT_EQ(logMessages().size(), before);
}

}  // namespace
