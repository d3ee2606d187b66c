// ctest-labels: tsan
// DeviceAbstract's base behaviour through a stub device: slots, frame
// delivery, readers, wake-ups, statuses, URLs, versions and the fixed order
// of the virtual operations.
#include <gtest/gtest.h>

#include <QSharedPointer>
#include <QUrl>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <type_traits>
#include <vector>

#include <tarvlog/captureappender.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/macros.h>
}

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "support/stubdevice.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

uint32_t u32At(const AVPacket* p, int off) {
    uint32_t v;
    std::memcpy(&v, p->data + off, 4);
    return v;
}

// A received frame with its own bytes.
struct VideoFrame {
    explicit VideoFrame(uint32_t n, uint8_t seed = 1) : bytes(n) {
        for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
        frame.data = bytes.data();
        frame.length = n;
        frame.codec = 0;
        frame.width = 640;
        frame.height = 360;
        frame.timestamp = 123456;
    }
    std::vector<uint8_t> bytes;
    WyvVideoFrame frame;
};

struct AudioFrame {
    explicit AudioFrame(uint32_t n) : bytes(n, 0x33) {
        frame.data = bytes.data();
        frame.length = n;
        frame.codec = 3;
        frame.sampleRate = 8000;
        frame.sampleWidth = 1;
        frame.channels = 1;
    }
    std::vector<uint8_t> bytes;
    WyvAudioFrame frame;
};

TEST(DeviceAbstract, DerivesFromEnableSharedFromThisOnly) {
    static_assert(std::is_base_of<QEnableSharedFromThis<DeviceAbstract>, DeviceAbstract>::value);
    static_assert(std::is_polymorphic<DeviceAbstract>::value);
    static_assert(std::is_abstract<DeviceAbstract>::value);
    QSharedPointer<DeviceAbstract> owner(new StubDevice(1, 2, false));
    EXPECT_EQ(owner->sharedFromThis(), owner);
}

// In this ABI a pointer to a virtual member holds 1 + its byte offset in the
// virtual table; the destructor takes the first two entries.
template <typename F>
long vtableSlot(F f) {
    static_assert(sizeof(F) == 2 * sizeof(long));
    long raw[2];
    std::memcpy(raw, &f, sizeof raw);
    if ((raw[0] & 1) == 0) return -1;  // not virtual
    return (raw[0] - 1) / static_cast<long>(sizeof(void*)) - 1;
}

TEST(DeviceAbstract, VirtualOperationsKeepTheirSlotOrder) {
    using D = DeviceAbstract;
    const long order[] = {
        vtableSlot(&D::getCloudID),           vtableSlot(&D::getDebugTitle),
        vtableSlot(&D::serialNumber),         vtableSlot(&D::getStreamProtocol),
        vtableSlot(&D::getStreamCount),       vtableSlot(&D::getLensCount),
        vtableSlot(&D::getChannelCount),      vtableSlot(&D::getStreamCountPerChannel),
        vtableSlot(&D::getRtspUrls),          vtableSlot(&D::connect),
        vtableSlot(&D::disconnect),           vtableSlot(&D::isConnectParaUsable),
        vtableSlot(&D::isConnectable),        vtableSlot(&D::isNeedReconnect),
        vtableSlot(&D::setHeartbeatParam),    vtableSlot(&D::enableMediaTransmit),
        vtableSlot(&D::requestVideoIFrame),   vtableSlot(&D::startTalk),
        vtableSlot(&D::stopTalk),             vtableSlot(&D::sendTalkData),
        vtableSlot(&D::rebootDevice),         vtableSlot(&D::resetDevice),
        vtableSlot(&D::clearCustomData),      vtableSlot(&D::getDeviceTime),
        vtableSlot(&D::syncDeviceTime),       vtableSlot(&D::setVideoEncoder),
        vtableSlot(&D::setVideoQualityHigh),  vtableSlot(&D::setAudioEncoder),
        vtableSlot(&D::setVideoOSD),          vtableSlot(&D::lanSetNetwork),
        vtableSlot(&D::lanSetFactoryTestMode), vtableSlot(&D::setQWT),
        vtableSlot(&D::setLamp),              vtableSlot(&D::setVideoColor),
        vtableSlot(&D::setDefaultUser),       vtableSlot(&D::setSystem),
        vtableSlot(&D::setSystemMaintenance), vtableSlot(&D::setGB28181),
        vtableSlot(&D::ptzControl),           vtableSlot(&D::getStorageDiskInfo),
        vtableSlot(&D::formatStorageDisk),    vtableSlot(&D::factoryTestMic),
        vtableSlot(&D::factoryTestSpeaker),   vtableSlot(&D::factoryTestIRCut),
        vtableSlot(&D::factoryTestLamp),      vtableSlot(&D::factoryTestAlarmIn),
        vtableSlot(&D::factoryTestAlarmOut),  vtableSlot(&D::getFactoryTestWifiSignal),
        vtableSlot(&D::factoryTestMultiSensor), vtableSlot(&D::getFactoryTest4gSignal),
        vtableSlot(&D::importConfigFile),     vtableSlot(&D::importCustomFile),
        vtableSlot(&D::upgradeFirmware),      vtableSlot(&D::vodQueryMonth),
        vtableSlot(&D::vodQueryDay),          vtableSlot(&D::vodStart),
        vtableSlot(&D::vodStop),              vtableSlot(&D::vodPause),
        vtableSlot(&D::vodResume),            vtableSlot(&D::vodSeek),
        vtableSlot(&D::vodSetSpeed),          vtableSlot(&D::onConnectResult),
    };
    ASSERT_EQ(std::size(order), 62u);
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(order[i], long(i) + 1) << "operation " << i + 1;
}

TEST(DeviceAbstract, MembersStartWithTheirInitialValues) {
    StubDevice d(1, 2, false);
    EXPECT_EQ(d.getHandle(), nullptr);
    EXPECT_EQ(d.getConnectStatus(), Connecting);
    EXPECT_EQ(d.getDevStatus(), DevIdle);
    EXPECT_TRUE(d.isLan());
    EXPECT_EQ(d.getPort(), 0);
    for (const QString& s : {d.getIPAddr(), d.getUserName(), d.getPassword(), d.getAlias(), d.getGroupName()})
        EXPECT_TRUE(s.isEmpty());
    const WyvDevSrchUserData fresh;
    const WyvDevSrchUserData r = d.getUserData();
    EXPECT_EQ(std::memcmp(&r, &fresh, sizeof r), 0);
    EXPECT_EQ(d.getLensCount(), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(d.getStreamEnabled(i));
        EXPECT_EQ(d.getStreamHandle(i), nullptr);
        EXPECT_EQ(d.getSlotStreamStatus(i), Connecting);
        ASSERT_NE(d.getLiveAVQueue(i), nullptr);
        EXPECT_EQ(d.getLiveAVQueue(i)->capacity(), 150);
        WyvVideoEncPara v;
        WyvAudioEncPara a;
        v.width = 99;
        a.channelCount = 99;
        ASSERT_EQ(d.getLiveCodecInfo(0, i, v, a), Success);
        EXPECT_EQ(v.width, 0);
        EXPECT_EQ(a.channelCount, 1);
    }
}

TEST(DeviceAbstract, ConstructionTable) {
    ScopedLogCapture log({"cordan"});
    {  // one channel, two streams: frame for stream 1 lands in slot 1
        auto d = connectedDevice(1, 2);
        EXPECT_EQ(d->getLiveQueueCount(), 2);
        EXPECT_EQ(d->getVodAVQueue(0), nullptr);
        VideoFrame f(1000);
        f.frame.frameType = 0;
        d->onLiveVideoData(nullptr, 0, 1, &f.frame);
        EXPECT_EQ(d->getLiveAVQueue(0)->size(), 0);
        EXPECT_EQ(d->getLiveAVQueue(1)->size(), 1);
        AVPacket* p = nullptr;
        ASSERT_EQ(d->readLiveFrame(0, 1, p, 0), Success);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->size, 1056);
        EXPECT_EQ(u32At(p, 4), 0u);
        EXPECT_EQ(u32At(p, 8), 1000u);
        EXPECT_EQ(std::memcmp(p->data + 48, f.bytes.data(), 1000), 0);
        wyvav_packet_free(&p);
    }
    {  // two channels, one stream: refused
        log->clear();
        StubDevice d(2, 1, true);
        EXPECT_EQ(log->count("channelCount:2, streamCount:1", Logger::Error), 1);
        EXPECT_EQ(d.getLiveQueueCount(), 0);
        EXPECT_EQ(d.getVodAVQueue(0), nullptr);
        d.setConnectStatus(ConnectSucceed);
        AVPacket* p = nullptr;
        EXPECT_EQ(d.readLiveFrame(0, 0, p, 0), Failed);
        EXPECT_EQ(d.vodReadFrame(0, p, 0), Failed);
        WyvVideoEncPara v;
        WyvAudioEncPara a;
        EXPECT_EQ(d.getLiveCodecInfo(0, 0, v, a), InvalidParam);
        VideoFrame f(10);
        d.onLiveVideoData(nullptr, 0, 0, &f.frame);  // dropped with an index line
        EXPECT_EQ(d.streamsPerChannelOfSlots(), 2);
    }
    {  // with playback: one playback slot per channel
        auto d = connectedDevice(1, 1, true);
        AVPacketQueue* vod = d->getVodAVQueue(0);
        ASSERT_NE(vod, nullptr);
        EXPECT_EQ(d->getVodAVQueue(1), nullptr);
        VideoFrame f(64);
        ASSERT_EQ(d->handleReceivedVideoData(vod, &f.frame), 0);
        AVPacket* p = nullptr;
        ASSERT_EQ(d->vodReadFrame(0, p, 0), Success);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(u32At(p, 8), 64u);
        wyvav_packet_free(&p);
        EXPECT_EQ(d->vodReadFrame(1, p, 0), Failed);
    }
    for (auto counts : {std::pair<int, int>{0, 2}, {-1, 1}, {3, 2}})
        EXPECT_EQ(StubDevice(counts.first, counts.second, false).getLiveQueueCount(), 0);
    EXPECT_EQ(StubDevice(2, 5, false).getLiveQueueCount(), 5);
}

TEST(DeviceAbstract, DisabledSlotDropsFrames) {
    ScopedLogCapture log({"cordan"});
    auto d = connectedDevice(1, 2);
    d->setStreamEnabled(0, false);
    VideoFrame v(100);
    AudioFrame a(40);
    for (int i = 0; i < 3; ++i) d->onLiveVideoData(nullptr, 0, 0, &v.frame);
    EXPECT_EQ(log->count("drop video data: video disabled(", Logger::Debug), 3);
    EXPECT_TRUE(log->contains("[index0] 10.1.2.3"));
    const int before = log->lines().size();
    for (int i = 0; i < 3; ++i) d->onLiveAudioData(nullptr, 0, 0, &a.frame);
    EXPECT_EQ(log->lines().size(), before);  // audio is dropped without a line
    EXPECT_EQ(d->getLiveAVQueue(0)->size(), 0);

    // The enabled slot takes audio with its own header.
    d->onLiveAudioData(nullptr, 0, 1, &a.frame);
    AVPacket* p = nullptr;
    ASSERT_EQ(d->readLiveFrame(0, 1, p, 0), Success);
    EXPECT_EQ(u32At(p, 4), 4u);
    EXPECT_EQ(u32At(p, 20), 16u);
    EXPECT_EQ(p->size, 40 + 56);
    wyvav_packet_free(&p);
}

TEST(DeviceAbstract, FullQueueDropsWithoutWaiting) {
    ScopedLogCapture log({"cordan"});
    auto d = connectedDevice(1, 1);
    AVPacketQueue* q = d->getLiveAVQueue(0);
    for (int i = 0; i < 150; ++i) {
        VideoFrame f(8, static_cast<uint8_t>(i));
        ASSERT_EQ(d->handleReceivedVideoData(q, &f.frame), 0);
    }
    VideoFrame extra(777);
    const auto start = Clock::now();
    EXPECT_EQ(d->handleReceivedVideoData(q, &extra.frame), -1);
    d->onLiveVideoData(nullptr, 0, 0, &extra.frame);
    EXPECT_LT(msSince(start), 200);
    EXPECT_EQ(log->count("10.1.2.3 --> video buf is full (777)", Logger::Error), 2);
    EXPECT_EQ(log->count("10.1.2.3:0 --> handle recv live video err", Logger::Warning), 1);
    EXPECT_EQ(q->size(), 150);
    AVPacket* p = nullptr;
    ASSERT_EQ(q->pop(p, 0), 0);
    EXPECT_EQ(p->data[48], 0);  // still the first frame (seed 0)
    wyvav_packet_free(&p);

    AudioFrame a(5);
    q->push(nullptr);  // full again
    EXPECT_EQ(d->handleReceivedAudioData(q, &a.frame), -1);
    EXPECT_EQ(log->count("10.1.2.3 --> audio buf is full (5)"), 1);
}

TEST(DeviceAbstract, WritersRefuseMissingQueueOrFrame) {
    auto d = connectedDevice(1, 1);
    VideoFrame v(10);
    AudioFrame a(10);
    EXPECT_EQ(d->handleReceivedVideoData(nullptr, &v.frame), -1);
    EXPECT_EQ(d->handleReceivedAudioData(nullptr, &a.frame), -1);
    EXPECT_EQ(d->handleReceivedVideoData(d->getLiveAVQueue(0), nullptr), -1);
    EXPECT_EQ(d->handleReceivedAudioData(d->getLiveAVQueue(0), nullptr), -1);
    WyvVideoFrame noBytes;
    noBytes.length = 100;  // a length without bytes
    EXPECT_EQ(d->handleReceivedVideoData(d->getLiveAVQueue(0), &noBytes), -1);
    WyvVideoFrame empty;  // no data and length 0 is a valid (empty) frame
    EXPECT_EQ(d->handleReceivedVideoData(d->getLiveAVQueue(0), &empty), 0);
    EXPECT_EQ(d->getLiveAVQueue(0)->size(), 1);
    VideoFrame huge(0);
    huge.frame.length = 0xFFFFFFF0u;  // would wrap the packet size
    huge.frame.data = v.bytes.data();
    ScopedLogCapture log({"cordan"});
    EXPECT_EQ(d->handleReceivedVideoData(d->getLiveAVQueue(0), &huge.frame), -1);
    EXPECT_EQ(log->count("--> new packet err"), 1);
}

TEST(DeviceAbstract, ReadersAndStatuses) {
    ScopedLogCapture log({"cordan"});
    auto d = connectedDevice(1, 2);
    VideoFrame f(20);
    d->onLiveVideoData(nullptr, 0, 0, &f.frame);

    WyvDevSrchUserData r = d->getUserData();
    r.statusFlag5 = 1;
    d->setUserData(r);
    AVPacket* p = nullptr;
    EXPECT_EQ(d->getConnectStatus(), DeviceUpgrading);
    EXPECT_EQ(d->readLiveFrame(0, 0, p, 0), StatusInvalid);
    EXPECT_EQ(log->count("10.1.2.3 --> connect status : 11", Logger::Error), 1);
    EXPECT_EQ(d->vodReadFrame(0, p, 0), StatusInvalid);
    EXPECT_EQ(log->count("10.1.2.3 --> vod read frame connet status 11 is invalid"), 1);

    d->setDevStatus(DevUpgrading);  // this client upgrades it: reads go on
    EXPECT_EQ(d->getConnectStatus(), ConnectSucceed);
    ASSERT_EQ(d->readLiveFrame(0, 0, p, 0), Success);
    ASSERT_NE(p, nullptr);
    wyvav_packet_free(&p);

    const auto start = Clock::now();
    EXPECT_EQ(d->readLiveFrame(0, 0, p, 300), ReadTimeout);
    EXPECT_GE(msSince(start), 250);
    EXPECT_EQ(log->count("10.1.2.3 --> read frame timeout 300 ms", Logger::Info), 1);
    EXPECT_EQ(log->count("10.1.2.3:0 --> read live frame fail 8", Logger::Warning), 1);

    EXPECT_EQ(d->readLiveFrame(0, 5, p, 0), Failed);  // no such slot
    EXPECT_EQ(log->count("10.1.2.3 --> index=5, size=2"), 1);

    const struct {
        WyvChannelStatus stored;
        int flag;
        WyvDevStatus work;
        WyvChannelStatus reported;
    } rows[] = {
        {ConnectSucceed, 0, DevIdle, ConnectSucceed},   {ConnectSucceed, 1, DevIdle, DeviceUpgrading},
        {ConnectSucceed, 1, DevImporting, DeviceUpgrading}, {ConnectSucceed, 1, DevUpgrading, ConnectSucceed},
        {AuthFail, 1, DevIdle, AuthFail},               {Connecting, 1, DevIdle, Connecting},
    };
    for (const auto& row : rows) {
        d->setConnectStatus(row.stored);
        d->setStatusFlag(row.flag != 0);
        d->setDevStatus(row.work);
        EXPECT_EQ(d->getConnectStatus(), row.reported) << row.stored << " " << row.flag << " " << row.work;
    }
}

TEST(DeviceAbstract, WakeUpReleasesABlockedReaderAndAddsNothingToAFullQueue) {
    auto d = connectedDevice(1, 2, true);
    std::atomic<int> result{-100};
    std::atomic<bool> nullPacket{false};
    std::atomic<pid_t> readerTid{0};
    std::thread reader([&] {
        readerTid = ostrel::testsupport::systemThreadId();
        AVPacket* p = reinterpret_cast<AVPacket*>(0x1);
        result = d->readLiveFrame(0, 1, p, -1);
        nullPacket = p == nullptr;
    });
    // Blocked in the read.
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return ostrel::testsupport::isAsleep(readerTid); }));
    EXPECT_EQ(result.load(), -100);
    const auto woken = Clock::now();
    EXPECT_EQ(d->wakeReadLiveFrameWait(0, 1), Success);
    reader.join();
    EXPECT_LT(msSince(woken), 1000);
    EXPECT_EQ(result.load(), Success);
    EXPECT_TRUE(nullPacket.load());

    VideoFrame f(10);
    d->onLiveVideoData(nullptr, 0, 1, &f.frame);
    d->wakeReadLiveFrameWait(0, 1);
    EXPECT_EQ(d->getLiveAVQueue(1)->size(), 1);  // nothing added
    d->wakeReadLiveFrameWait(0, 0);
    EXPECT_EQ(d->getLiveAVQueue(0)->size(), 1);  // empty queue got its marker

    EXPECT_EQ(d->vodWakeReadFrameWait(0), Success);
    EXPECT_EQ(d->getVodAVQueue(0)->size(), 1);
    d->vodWakeReadFrameWait(0);
    EXPECT_EQ(d->getVodAVQueue(0)->size(), 1);
    EXPECT_EQ(d->vodWakeReadFrameWait(7), Success);
    EXPECT_EQ(d->vodWakeReadFrameWait(-1), Success);

    d->resetLiveAVQueue(1);
    d->resetVodAVQueue(0);
    EXPECT_TRUE(d->getLiveAVQueue(1)->isEmpty());
    EXPECT_TRUE(d->getVodAVQueue(0)->isEmpty());
}

TEST(DeviceAbstract, StreamProtocolTable) {
    StubDevice d(1, 2, false);
    const struct {
        int set;
        WyvTransportProtocol expected;
    } rows[] = {{0x37, TransTolvan}, {0xB7, TransDrevik}, {0x17, TransRtsp}, {0x33, TransTolvan},
                {0x80, TransDrevik}, {0x04, TransRtsp},   {0x00, TransTolvan}};
    for (const auto& row : rows) {
        WyvDevSrchUserData r;
        r.netProtocolSet = row.set;
        d.setUserData(r);
        EXPECT_EQ(d.getStreamProtocol(), row.expected) << row.set;
        EXPECT_FALSE(d.isProtocolSetChanged(row.set));
        EXPECT_TRUE(d.isProtocolSetChanged(row.set + 1));
    }
}

TEST(DeviceAbstract, ConnectParaAndReconnect) {
    StubDevice d(1, 2, false);
    const struct {
        const char* ip;
        bool usable;
    } rows[] = {{"", false}, {"0.0.0.0", false}, {"255.255.255.255", false}, {"10.1.2.3", true}};
    for (const auto& row : rows) {
        d.setParam(row.ip, 80);
        EXPECT_EQ(d.isConnectParaUsable(), row.usable) << row.ip;
    }
    WyvDevSrchUserData r;
    std::strcpy(r.address, "10.1.2.3");
    r.httpPort = 8080;
    d.setUserData(r);
    d.setParam("10.1.2.3", 80);
    EXPECT_FALSE(d.isNeedReconnect());
    d.setParam("10.1.2.4", 80);
    EXPECT_TRUE(d.isNeedReconnect());
    EXPECT_EQ(d.getHttpUrl(), "http://10.1.2.3:8080/view/login.html");
}

TEST(DeviceAbstract, RtspUrls) {
    StubDevice d(1, 2, false);
    d.setParam("10.1.2.3", 80);
    d.setUserName("admin");
    d.setPassword("pa:ss");
    WyvDevSrchUserData r;
    r.streamCount = 2;
    r.rtspPort = 8554;
    r.lensCount = 1;
    d.setUserData(r);
    EXPECT_EQ(d.getRtspUrls(), QStringList({"rtsp://admin:pa%3Ass@10.1.2.3:8554/stream1",
                                            "rtsp://admin:pa%3Ass@10.1.2.3:8554/stream2",
                                            "rtsp://admin:pa%3Ass@10.1.2.3:8554/stream11",
                                            "rtsp://admin:pa%3Ass@10.1.2.3:8554/stream12"}));
    r.lensCount = 2;  // one stream pair per lens
    d.setUserData(r);
    EXPECT_EQ(d.getRtspUrls().size(), 2);
    for (int lenses : {0, -1}) {
        r.lensCount = lenses;
        d.setUserData(r);
        EXPECT_TRUE(d.getRtspUrls().isEmpty()) << lenses;
    }
}

// A search answer's stream count is the device's word, not a size: it is
// bounded by the slots this device object has.
TEST(DeviceAbstract, RtspUrlsOfAHostileStreamCountAreBounded) {
    StubDevice d(1, 2, false);
    d.setParam("10.1.2.3", 80);
    WyvDevSrchUserData r;
    r.lensCount = 1;
    for (int count : {std::numeric_limits<int>::max(), 1000, 3}) {
        r.streamCount = count;
        d.setUserData(r);
        EXPECT_EQ(d.getRtspUrls().size(), 4) << count;  // two slots, stream1 .. stream12
    }
    for (int count : {-1, std::numeric_limits<int>::min(), 0}) {
        r.streamCount = count;
        d.setUserData(r);
        EXPECT_TRUE(d.getRtspUrls().isEmpty()) << count;
    }
    StubDevice none(2, 1, false);  // refused counts: no slots at all
    r.streamCount = 8;
    none.setUserData(r);
    EXPECT_TRUE(none.getRtspUrls().isEmpty());
}

// FFmpeg's own URL parser, loaded at run time so that this program links
// only what every test of the library links.
using UrlSplit = decltype(&av_url_split);
UrlSplit ffmpegUrlSplit() {
    static void* lib = dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<UrlSplit>(dlsym(lib, "av_url_split")) : nullptr;
}

TEST(DeviceAbstract, RtspUrlsKeepEveryAccountApartFromTheHost) {
    const UrlSplit split = ffmpegUrlSplit();
    ASSERT_NE(split, nullptr) << dlerror();
    const struct {
        const char* user;
        const char* password;
    } rows[] = {
        {"admin", "pa:ss"},
        {"us@r", "p@ss:w/rd%"},
        {"evil@10.9.9.9/", "x:554/"},
        {"a b", "#?& =+"},
        {"%41%", "%%2F%"},
        {"J\xc3\xbcrgen", "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\xe5\xaf\x86"},
        {"", ""},
    };
    for (const auto& row : rows) {
        StubDevice d(1, 2, false);
        d.setParam("10.1.2.3", 80);
        d.setUserName(QString::fromUtf8(row.user));
        d.setPassword(QString::fromUtf8(row.password));
        WyvDevSrchUserData r;
        r.lensCount = 1;
        r.rtspPort = 8554;
        d.setUserData(r);
        const QStringList urls = d.getRtspUrls();
        ASSERT_EQ(urls.size(), 4) << row.user;
        for (const QString& url : urls) {
            char proto[16], auth[512], host[256], path[256];
            int port = -1;
            const QByteArray text = url.toUtf8();
            split(proto, sizeof proto, auth, sizeof auth, host, sizeof host, &port, path, sizeof path,
                  text.constData());
            EXPECT_STREQ(proto, "rtsp") << text.constData();
            EXPECT_STREQ(host, "10.1.2.3") << text.constData();
            EXPECT_EQ(port, 8554) << text.constData();
            EXPECT_EQ(std::string(path).rfind("/stream", 0), 0u) << text.constData();
            const QByteArray userInfo(auth);
            const int colon = userInfo.indexOf(':');
            ASSERT_GE(colon, 0) << text.constData();
            EXPECT_EQ(QUrl::fromPercentEncoding(userInfo.left(colon)), QString::fromUtf8(row.user)) << text.constData();
            EXPECT_EQ(QUrl::fromPercentEncoding(userInfo.mid(colon + 1)), QString::fromUtf8(row.password))
                << text.constData();
        }
    }
}

TEST(DeviceAbstract, SoftwareVersionHelpers) {
    StubDevice d(1, 2, false);
    const struct {
        const char* text;
        QVersionNumber version;
        bool atLeast1_12_55;
        bool atLeast1_09_45;
    } rows[] = {
        {"V1.12.55", QVersionNumber(1, 12, 55), true, true},
        {"V1.12.54", QVersionNumber(1, 12, 54), false, true},
        {"V1.9.45", QVersionNumber(1, 9, 45), false, true},
        {"V1.9.44", QVersionNumber(1, 9, 44), false, false},
        {"V2.0", QVersionNumber(2, 0, 0), true, true},
        {"V1.12.55.7 build", QVersionNumber(1, 12, 55), true, true},
        {"v1.12.55", QVersionNumber(0, 0, 0), false, false},
        {"unknown", QVersionNumber(0, 0, 0), false, false},
        {"", QVersionNumber(0, 0, 0), false, false},
        {"V99999999999.1.1", QVersionNumber(2147483647, 1, 1), true, true},
    };
    for (const auto& row : rows) {
        WyvDevSrchUserData r;
        std::strcpy(r.softwareVersion, row.text);
        d.setUserData(r);
        EXPECT_EQ(d.getSoftwareVersion(), row.version) << row.text;
        EXPECT_EQ(d.isSwVersionAtLeast1_12_55(), row.atLeast1_12_55) << row.text;
        EXPECT_EQ(d.isSwVersionAtLeast1_09_45(), row.atLeast1_09_45) << row.text;
    }
    WyvDevSrchUserData r;  // a version text that fills its field without terminator
    std::memset(r.softwareVersion, '9', sizeof r.softwareVersion);
    r.softwareVersion[0] = 'V';
    d.setUserData(r);
    EXPECT_EQ(d.getSoftwareVersion().segmentAt(0), 2147483647);
}

TEST(DeviceAbstract, IndexCheckedAccessorsLogTheirFormats) {
    ScopedLogCapture log({"cordan"});
    auto d = connectedDevice(1, 2);
    EXPECT_EQ(d->getLiveAVQueue(5), nullptr);
    EXPECT_FALSE(d->getStreamEnabled(-1));
    d->setStreamEnabled(2, true);
    EXPECT_EQ(d->getStreamHandle(9), nullptr);
    WyvVideoEncPara v;
    WyvAudioEncPara a;
    EXPECT_EQ(d->getLiveCodecInfo(1, 0, v, a), InvalidParam);
    EXPECT_EQ(d->setLiveCodecInfo(0, 2, v, a), InvalidParam);
    const QStringList expected = {"10.1.2.3 --> index=5, size=2", "10.1.2.3 --> index=-1, size=2",
                                  "10.1.2.3 --> index=2, size=2", "10.1.2.3 --> index = 9, size = 2",
                                  "10.1.2.3 --> index: 2, size: 2", "10.1.2.3 --> index: 2, size: 2"};
    const QStringList got = log->messages();
    ASSERT_EQ(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], "(dvastt) " + expected[i]);
        EXPECT_EQ(log->lines()[i].level, Logger::Error);
    }
}

TEST(DeviceAbstract, CodecRecords) {
    ScopedLogCapture log({"cordan"});
    auto d = connectedDevice(2, 4);  // two streams per channel
    WyvVideoEncPara v;
    v.codec = WyvCodecH265;
    v.width = 2560;
    WyvAudioEncPara a;
    a.codec = WyvCodecG711U;
    ASSERT_EQ(d->setLiveCodecInfo(1, 1, v, a), Success);  // slot 3
    d->onCodecChanged(nullptr, v, a, 2);                  // slot 2 by index
    WyvVideoEncPara outV;
    WyvAudioEncPara outA;
    ASSERT_EQ(d->getLiveCodecInfo(1, 0, outV, outA), Success);
    EXPECT_EQ(outV.width, 2560);
    EXPECT_EQ(outA.codec, WyvCodecG711U);
    ASSERT_EQ(d->getLiveCodecInfo(0, 0, outV, outA), Success);
    EXPECT_EQ(outV.width, 0);

    // An index from a camera's text beyond the slots: nothing written.
    log->clear();
    d->onCodecChanged(nullptr, v, a, 4);
    d->onCodecChanged(nullptr, v, a, 1000000);
    EXPECT_EQ(log->count("10.1.2.3 --> index = 4, size = 4", Logger::Error), 1);
    EXPECT_EQ(log->count("10.1.2.3 --> index = 1000000, size = 4", Logger::Error), 1);
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(d->getLiveCodecInfo(0, s, outV, outA), Success);
        EXPECT_EQ(outV.width, 0);
    }

    // By stream handle.
    int tag = 0;
    d->setStreamHandle(1, &tag);
    d->onCodecChanged(&tag, v, a, -1);
    ASSERT_EQ(d->getLiveCodecInfo(0, 1, outV, outA), Success);
    EXPECT_EQ(outV.width, 2560);
}

TEST(DeviceAbstract, PlaybackCodecRecords) {
    ScopedLogCapture log({"cordan"});
    auto d = connectedDevice(1, 2, true);
    VodSdp s;
    s.videoCodec = 2;
    s.width = 1280;
    s.audioCodec = 33;
    s.sampleRate = 8000;
    s.fileId = 77;
    ASSERT_EQ(d->setVodSdp(0, s), Success);
    EXPECT_EQ(d->setVodSdp(1, s), InvalidParam);
    WyvVideoEncPara v;
    WyvAudioEncPara a;
    unsigned fileId = 0;
    ASSERT_EQ(d->vodGetCodecInfo(0, v, a, fileId), Success);
    EXPECT_EQ(v.codec, WyvCodecH265);
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(a.codec, WyvCodecG711A);
    EXPECT_EQ(a.sampleRate, 8000);
    EXPECT_EQ(a.channelCount, 1);
    EXPECT_EQ(fileId, 77u);
    EXPECT_EQ(d->vodGetCodecInfo(1, v, a, fileId), Failed);
    EXPECT_EQ(log->count("10.1.2.3 --> channel 1 <> 1", Logger::Warning), 1);

    EXPECT_FALSE(d->getVodStreamEnabled(0));
    d->setVodStreamEnabled(0, true);
    EXPECT_TRUE(d->getVodStreamEnabled(0));
    d->setVodStreamEnabled(5, true);
    EXPECT_FALSE(d->getVodStreamEnabled(5));
}

TEST(DeviceAbstract, FormatProgressReachesTheStoredCallback) {
    StubDevice d(1, 2, false);
    d.onFormatProgress(nullptr, 5);  // nothing stored: nothing happens
    std::vector<int> seen;
    d.setFormatProgressCallback([&](int p) { seen.push_back(p); });
    d.onFormatProgress(reinterpret_cast<void*>(0x42), 30);
    d.onFormatProgress(nullptr, 100);
    EXPECT_EQ(seen, (std::vector<int>{30, 100}));
}

TEST(DeviceAbstract, AccessorsKeepWhatIsSet) {
    StubDevice d(1, 2, false);
    d.setParam("192.168.1.20", 9101);
    d.setUserName("admin");
    d.setPassword("secret");
    d.setAlias("door");
    d.setGroupName("front");
    d.setLan(false);
    int h = 0;
    d.setHandle(&h);
    d.setStreamStatus(1, StreamOpening);
    d.setStreamStatus(7, StreamOpening);  // outside: ignored
    EXPECT_EQ(d.getIPAddr(), "192.168.1.20");
    EXPECT_EQ(d.getDebugTitle(), "192.168.1.20");
    EXPECT_EQ(d.getPort(), 9101);
    EXPECT_EQ(d.getUserName(), "admin");
    EXPECT_EQ(d.getPassword(), "secret");
    EXPECT_EQ(d.getAlias(), "door");
    EXPECT_EQ(d.getGroupName(), "front");
    EXPECT_FALSE(d.isLan());
    EXPECT_EQ(d.getHandle(), &h);
    EXPECT_EQ(d.getSlotStreamStatus(1), StreamOpening);
    EXPECT_EQ(d.getSlotStreamStatus(7), StreamInvalid);
    EXPECT_EQ(d.setHeartbeatParam(5, 3), Success);

    WyvDevSrchUserData r;
    std::strcpy(r.cloudId, "cloud-1");
    std::memset(r.serialNo, 'S', sizeof r.serialNo);  // no terminator: read within the field
    r.streamCount = 4;
    r.lensCount = 2;
    r.channelNum = 3;
    r.streamNumPerChannel = 5;
    d.setUserData(r);
    EXPECT_EQ(d.getCloudID(), "cloud-1");
    EXPECT_EQ(d.serialNumber(), QString(32, 'S'));
    EXPECT_EQ(d.getStreamCount(), 4);
    EXPECT_EQ(d.getLensCount(), 2);
    EXPECT_EQ(d.getChannelCount(), 3);
    EXPECT_EQ(d.getStreamCountPerChannel(), 5);
    EXPECT_EQ(d.getNetProtocolSet(), 0x37);
}

TEST(DeviceAbstract, HostileChannelAndStreamNumbersNeverWrite) {
    ScopedLogCapture log({"cordan"});
    auto d = connectedDevice(1, 2);
    WyvDevSrchUserData r = d->getUserData();
    r.streamNumPerChannel = 0x7fffffff;  // from a search answer
    d->setUserData(r);
    VideoFrame f(10);
    AudioFrame a(10);
    d->onLiveVideoData(nullptr, 0x7fffffff, 0x7fffffff, &f.frame);
    d->onLiveAudioData(nullptr, 3, 1, &a.frame);
    AVPacket* p = nullptr;
    EXPECT_EQ(d->readLiveFrame(0x7fffffff, 1, p, 0), Failed);
    EXPECT_EQ(d->wakeReadLiveFrameWait(0x7fffffff, 0x7fffffff), Success);
    EXPECT_EQ(d->getLiveAVQueue(0)->size() + d->getLiveAVQueue(1)->size(), 0);
    EXPECT_GE(log->count("--> index", Logger::Error), 3);
}

}  // namespace
