// Device records: defaults, and delivery by value through a queued signal
// between two threads (Qt's event queue, so no tsan label).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <type_traits>

#include "core_base/devicerecords.h"

namespace {

// Records are compared byte-wise below; that needs a layout without padding.
static_assert(std::has_unique_object_representations_v<WyvDevSrchUserData>);

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "cordan_devicerecords_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

bool allZero(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

TEST(DeviceRecords, SearchRecordDefaults) {
    const WyvDevSrchUserData r;
    EXPECT_EQ(r.deviceType, 0xA0000001u);
    EXPECT_EQ(r.rtspPort, 554);
    EXPECT_EQ(r.httpPort, 80);
    EXPECT_EQ(r.channelNum, 1);
    EXPECT_EQ(r.streamNumPerChannel, 2);
    EXPECT_EQ(r.streamCount, 2);
    EXPECT_EQ(r.netProtocolSet, 0x37);
    EXPECT_EQ(r.mirvpVersion, 65537);
    EXPECT_EQ(r.odm, 1);
    // Everything else is zero or empty.
    for (int v : {r.reserved, r.dhcp, r.qwtEnable, r.ipAdaptive, r.lampType, r.dayNightSwitch, r.p2pEnable,
                  r.ethSupport, r.wifiSupport, r.cellularSupport, r.lensCount, r.netType, r.p2pType,
                  r.factoryTestMode, r.searchSource, r.transport, r.peerSize, r.cmdProtocol, r.statusFlag5})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(r.deviceRunTime, 0u);
    EXPECT_EQ(r.foundAt, 0u);
    for (const char* text : {r.deviceModel, r.deviceModel2, r.deviceName, r.softwareVersion, r.mac, r.cloudId,
                             r.serialNo, r.address, r.submask, r.gateway, r.dns, r.p2pPid, r.p2pQrCode})
        EXPECT_STREQ(text, "");
    EXPECT_TRUE(allZero(r.peer, sizeof r.peer));
}

TEST(DeviceRecords, TextCapacities) {
    const WyvDevSrchUserData r;
    EXPECT_EQ(sizeof r.deviceModel, 32u);
    EXPECT_EQ(sizeof r.softwareVersion, 24u);
    EXPECT_EQ(sizeof r.mac, 20u);
    EXPECT_EQ(sizeof r.cloudId, 36u);
    EXPECT_EQ(sizeof r.address, 16u);
    EXPECT_EQ(sizeof r.p2pQrCode, 128u);
    EXPECT_EQ(sizeof r.peer, 128u);
}

TEST(DeviceRecords, CodecRecordDefaults) {
    const WyvVideoEncPara v;
    EXPECT_EQ(v.codec, 0);
    EXPECT_EQ(v.width + v.height + v.framerateNum + v.framerateDen + v.reserved, 0);
    const WyvAudioEncPara a;
    EXPECT_EQ(a.codec, 0);
    EXPECT_EQ(a.sampleRate + a.bitWidth, 0);
    EXPECT_EQ(a.channelCount, 1);
    const VodSdp s;
    EXPECT_FALSE(s.videoEnable);
    EXPECT_FALSE(s.audioEnable);
    EXPECT_EQ(s.videoCodec + s.audioCodec + s.fileId + s.sampleRate, 0);
    EXPECT_EQ(s.channelCount, 1);
}

TEST(DeviceRecords, MetaTypesKnownByName) {
    app();
    for (const char* name : {"WyvDevSrchUserData", "WyvVideoEncPara", "WyvAudioEncPara", "VodSdp",
                             "VodQueryDayResult", "VodFragment", "QList<VodFragment>", "VodQueryMonthResult",
                             "WyvIPCAlarm", "WyvWifiData", "Wyv4GSignal", "WyvStorageDisk"}) {
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    }
    // The meta type system creates a record with the defaults as well.
    const int id = QMetaType::type("WyvDevSrchUserData");
    void* made = QMetaType::create(id);
    ASSERT_NE(made, nullptr);
    const WyvDevSrchUserData fresh;
    EXPECT_EQ(std::memcmp(made, &fresh, sizeof fresh), 0);
    QMetaType::destroy(id, made);
}

class Sender : public QObject {
    Q_OBJECT
public:
    void send(const WyvDevSrchUserData& r, const VodQueryDayResult& day) {
        emit record(r, day);
    }
signals:
    void record(const WyvDevSrchUserData& r, const VodQueryDayResult& day);
};

class Receiver : public QObject {
    Q_OBJECT
public:
    WyvDevSrchUserData got;
    VodQueryDayResult gotDay;
    QThread* arrivedOn = nullptr;
    int count = 0;
public slots:
    void onRecord(const WyvDevSrchUserData& r, const VodQueryDayResult& day) {
        got = r;
        gotDay = day;
        arrivedOn = QThread::currentThread();
        ++count;
    }
};

TEST(DeviceRecords, DefaultRecordCrossesQueuedSignalIntact) {
    app();
    Receiver receiver;  // lives on this (the main) thread
    QThread worker;
    Sender sender;
    sender.moveToThread(&worker);
    QObject::connect(&sender, &Sender::record, &receiver, &Receiver::onRecord, Qt::QueuedConnection);
    worker.start();

    WyvDevSrchUserData sent;  // defaults, plus a few fields to prove copying
    std::strcpy(sent.serialNo, "SN-0001");
    sent.peer[127] = 0x5a;
    sent.peerSize = 64;
    VodQueryDayResult day;
    day.sumNum = 2;
    day.spans.append({1700000000, 1700000600});
    day.spans.append({-1, 4102444800});

    QMetaObject::invokeMethod(&sender, [&] { sender.send(sent, day); }, Qt::QueuedConnection);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (receiver.count > 0) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.quit();
    worker.wait();

    ASSERT_EQ(receiver.count, 1);
    EXPECT_EQ(receiver.arrivedOn, QThread::currentThread());
    EXPECT_EQ(std::memcmp(&receiver.got, &sent, sizeof sent), 0);
    ASSERT_EQ(receiver.gotDay.spans.size(), 2);
    EXPECT_EQ(receiver.gotDay.sumNum, 2);
    EXPECT_EQ(receiver.gotDay.spans[1].begin, -1);
    EXPECT_EQ(receiver.gotDay.spans[1].end, 4102444800LL);
}

}  // namespace

#include "devicerecords_test.moc"
