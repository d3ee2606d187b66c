// Device records: defaults, registration, and delivery by value through
// queued signals between two threads (Qt's event queue, so no tsan label).
// This program uses the records and nothing else of the library, as a
// program that only passes records around does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QVariant>

#include <cstring>
#include <functional>
#include <thread>
#include <type_traits>
#include <vector>

#include "core_base/devicerecords.h"
#include "testsupport/wait_qt.h"

namespace {

// Records are compared byte-wise below; that needs a layout without padding.
static_assert(std::has_unique_object_representations_v<WyvDevSrchUserData>);

// Checks that the device records start with fixed defaults, are known to Qt's meta type system by
// name, and arrive unchanged after a queued call between threads. For the by-name path,
// everyRecord() pairs each sample with a send and a check function, a worker thread queues them to
// RecordSink, and the main thread then runs its event loop and compares what came in. Sender and
// Receiver cover the signal path, with the signal emitted on a worker thread. Tests that need Qt's
// application object call app() first, and calls by type name need registerDeviceRecordMetaTypes()
// before them.
QCoreApplication& app() {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are static like the instance. The first call builds it, and the thread making that call
    // counts as Qt's main thread.
    static int argc = 1;
    static char name[] = "cordan_devicerecords_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Looks at the raw bytes, so it also covers data after a first zero byte, where a string
// comparison would stop. A length of 0 gives true.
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
    // The peer field holds bytes and not text, so all 128 of them are checked.
    EXPECT_TRUE(allZero(r.peer, sizeof r.peer));
}

// The sizes count the terminating zero: deviceModel, with 32 bytes, holds at most 31 characters.
// Code that copies into these arrays depends on them not shrinking.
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
    registerDeviceRecordMetaTypes();
    for (const char* name : {"WyvDevSrchUserData", "WyvVideoEncPara", "WyvAudioEncPara", "VodSdp",
                             "VodQueryDayResult", "VodFragment", "QList<VodFragment>", "VodQueryMonthResult",
                             "WyvIPCAlarm", "WyvWifiData", "Wyv4GSignal", "WyvStorageDisk"}) {
        // QMetaType::type() gives UnknownType for a name nobody registered, and a queued call by
        // that name would then be refused.
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    }
    // The meta type system creates a record with the defaults as well.
    const int id = QMetaType::type("WyvDevSrchUserData");
    // Builds the record from its id alone, the way Qt does when it has only the type's name. The
    // object belongs to the caller until destroy() is called with the same id.
    void* made = QMetaType::create(id);
    ASSERT_NE(made, nullptr);
    const WyvDevSrchUserData fresh;
    EXPECT_EQ(std::memcmp(made, &fresh, sizeof fresh), 0);
    QMetaType::destroy(id, made);
}

TEST(DeviceRecords, RegistrationFromManyThreadsAtOnceGivesOneIdPerName) {
    app();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { registerDeviceRecordMetaTypes(); });
    for (auto& t : threads) t.join();
    const int id = QMetaType::type("WyvDevSrchUserData");
    // The lookup by name and the compile-time lookup must agree, otherwise a QVariant made from
    // the type and a queued call made by name would treat one record as two types.
    EXPECT_EQ(id, qMetaTypeId<WyvDevSrchUserData>());
    registerDeviceRecordMetaTypes();  // again: nothing changes
    EXPECT_EQ(QMetaType::type("WyvDevSrchUserData"), id);
    EXPECT_EQ(QMetaType::type("QList<VodFragment>"), qMetaTypeId<QList<VodFragment>>());
}

// Takes every record by name through queued calls, as string-based
// connections and invokeMethod do: the receiving side looks each argument
// type up by its name.
class RecordSink : public QObject {
    Q_OBJECT
public:
    // Filled by the slots and read by the test on the same thread, the one the sink lives on, so
    // it needs no lock.
    QList<QVariant> got;
public slots:
    // moc lists each overload under its parameter type, without the const reference. A call to
    // "take" by name therefore finds its slot through the type name passed with the argument.
    void take(const WyvDevSrchUserData& v) { got << QVariant::fromValue(v); }
    void take(const WyvVideoEncPara& v) { got << QVariant::fromValue(v); }
    void take(const WyvAudioEncPara& v) { got << QVariant::fromValue(v); }
    void take(const VodSdp& v) { got << QVariant::fromValue(v); }
    void take(const VodDaySpan& v) { got << QVariant::fromValue(v); }
    void take(const VodQueryDayResult& v) { got << QVariant::fromValue(v); }
    void take(const VodFragment& v) { got << QVariant::fromValue(v); }
    // The whole list becomes a single entry, so got grows by one per call however many fragments
    // arrive.
    void take(const QList<VodFragment>& v) { got << QVariant::fromValue(v); }
    void take(const VodQueryMonthResult& v) { got << QVariant::fromValue(v); }
    void take(const WyvIPCAlarm& v) { got << QVariant::fromValue(v); }
    void take(const WyvWifiData& v) { got << QVariant::fromValue(v); }
    void take(const Wyv4GSignal& v) { got << QVariant::fromValue(v); }
    void take(const WyvStorageDisk& v) { got << QVariant::fromValue(v); }
};

// Compares plain records by their bytes. The overloads below take over for types that hold lists
// or date-times, whose bytes can differ between equal values; such a type would fail the
// static_assert here.
template <typename T>
bool sameRecord(const T& a, const T& b) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool sameRecord(const VodQueryDayResult& a, const VodQueryDayResult& b) {
    // Equal sizes are established first, so the loop can use one index for both lists.
    if (a.sumNum != b.sumNum || a.spans.size() != b.spans.size()) return false;
    for (int i = 0; i < a.spans.size(); ++i)
        if (!sameRecord(a.spans[i], b.spans[i])) return false;
    return true;
}
bool sameRecord(const VodFragment& a, const VodFragment& b) { return a.begin == b.begin && a.end == b.end; }
bool sameRecord(const QList<VodFragment>& a, const QList<VodFragment>& b) {
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameRecord(a[i], b[i])) return false;
    return true;
}

// One queued call per record type, from a worker thread to this one.
struct QueuedRecord {
    // Serves as the type name for the queued call and as the label in failure messages. The
    // pointer is not owned, so it must outlive the entry; string literals do.
    const char* name;
    std::function<bool(RecordSink*)> send;  // invokes take(name) queued
    std::function<bool(const QVariant&)> arrivedIntact;
};

// Both lambdas keep their own copy of the value, so an entry stays usable after the caller's
// variable is gone, and the arrival is compared with exactly what was sent.
template <typename T>
QueuedRecord queuedRecord(const char* name, T value) {
    return {name,
            [name, value](RecordSink* sink) {
                // QGenericArgument only points at the value. Qt finds the type by name and copies
                // the value while queuing the call; an unregistered name or a missing overload
                // makes invokeMethod return false.
                return QMetaObject::invokeMethod(sink, "take", Qt::QueuedConnection, QGenericArgument(name, &value));
            },
            [value](const QVariant& v) { return v.canConvert<T>() && sameRecord(v.value<T>(), value); }};
}

// Fields are moved off their defaults so that a freshly constructed record cannot pass for a copy:
// streamCount, for instance, goes from 2 to 4.
std::vector<QueuedRecord> everyRecord() {
    WyvDevSrchUserData search;
    std::strcpy(search.deviceModel, "IPC-X1");
    search.streamCount = 4;
    search.peer[0] = 0xA5;
    WyvVideoEncPara video;
    video.codec = WyvCodecH265;
    video.width = 2560;
    WyvAudioEncPara audio;
    audio.sampleRate = 16000;
    VodSdp sdp;
    sdp.fileId = 77;
    sdp.videoEnable = true;
    VodQueryDayResult day;
    day.sumNum = 3;
    // The second span needs signed fields wider than 32 bits: -5 would not survive an unsigned
    // type, and 4102444800 is above the signed 32-bit maximum of 2147483647.
    day.spans << VodDaySpan{10, 20} << VodDaySpan{-5, 4102444800LL};
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    VodFragment fragment{t0, t0.addSecs(600)};
    QList<VodFragment> fragments{fragment, VodFragment{t0.addDays(1), t0.addDays(2)}};
    VodQueryMonthResult month;
    // Sets bits 0 and 30, so losing either the low or the high half of the value would show.
    month.days = 0x40000001;
    WyvIPCAlarm alarm;
    alarm.type = 2;
    alarm.status = 1;
    WyvWifiData wifi;
    wifi.signal = -61;
    Wyv4GSignal cell;
    cell.noise = -95;
    WyvStorageDisk disk;
    disk.freeSpace = 1234;
    // Each name must spell the parameter type of a RecordSink::take overload, since the slot is
    // found by that text. The order here is also the order in which arrivals are checked.
    return {queuedRecord("WyvDevSrchUserData", search), queuedRecord("WyvVideoEncPara", video),
            queuedRecord("WyvAudioEncPara", audio),     queuedRecord("VodSdp", sdp),
            queuedRecord("VodDaySpan", VodDaySpan{1, 2}), queuedRecord("VodQueryDayResult", day),
            queuedRecord("VodFragment", fragment),      queuedRecord("QList<VodFragment>", fragments),
            queuedRecord("VodQueryMonthResult", month), queuedRecord("WyvIPCAlarm", alarm),
            queuedRecord("WyvWifiData", wifi),          queuedRecord("Wyv4GSignal", cell),
            queuedRecord("WyvStorageDisk", disk)};
}

TEST(DeviceRecords, EveryRecordCrossesAQueuedCallByName) {
    app();
    registerDeviceRecordMetaTypes();
    RecordSink sink;  // on this (the main) thread
    const std::vector<QueuedRecord> records = everyRecord();
    // Queued from another thread, so the arguments are copied through the
    // meta type system and delivered by this thread's event loop.
    std::vector<bool> queued(records.size(), false);
    // Only this one thread writes the flags. A vector<bool> packs several flags into one word, so
    // several writers would collide even on different indexes.
    std::thread worker([&] {
        for (size_t i = 0; i < records.size(); ++i) queued[i] = records[i].send(&sink);
    });
    // The join makes the flags readable here without a lock. No slot has run yet: the calls sit in
    // this thread's event queue until the wait below pumps it.
    worker.join();
    for (size_t i = 0; i < records.size(); ++i) EXPECT_TRUE(queued[i]) << records[i].name;

    ostrel::testsupport::waitUntilPumping([&] { return sink.got.size() >= static_cast<int>(records.size()); });

    // An exact count also catches a call delivered twice, and stopping here keeps the loop below
    // from indexing past the end.
    ASSERT_EQ(sink.got.size(), static_cast<int>(records.size()));
    // Calls queued by one thread to one receiver arrive in the order they were posted, so entry i
    // belongs to record i.
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_TRUE(records[i].arrivedIntact(sink.got[static_cast<int>(i)])) << records[i].name;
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
    // Connecting through member pointers gives Qt the argument types at compile time, so this test
    // needs no registration by name.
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

    // Runs send() in the worker's event loop, so the signal is emitted there. The lambda refers to
    // sent and day, which must stay alive and unchanged until the wait below has seen the arrival.
    QMetaObject::invokeMethod(&sender, [&] { sender.send(sent, day); }, Qt::QueuedConnection);
    ostrel::testsupport::waitUntilPumping([&] { return receiver.count > 0; });
    // Stopped before the ASSERT lines, because a failing ASSERT returns from the test and
    // destroying a QThread that still runs ends the program.
    worker.quit();
    worker.wait();

    ASSERT_EQ(receiver.count, 1);
    // Shows that the slot ran on the receiver's thread and not on the worker that emitted the
    // signal.
    EXPECT_EQ(receiver.arrivedOn, QThread::currentThread());
    EXPECT_EQ(std::memcmp(&receiver.got, &sent, sizeof sent), 0);
    ASSERT_EQ(receiver.gotDay.spans.size(), 2);
    EXPECT_EQ(receiver.gotDay.sumNum, 2);
    EXPECT_EQ(receiver.gotDay.spans[1].begin, -1);
    EXPECT_EQ(receiver.gotDay.spans[1].end, 4102444800LL);
}

}  // namespace

#include "devicerecords_test.moc"
