// ctest-labels: tsan
// The Drevik device's maintenance, storage card and factory tests over the
// real libdrevik and the fake camera: the command and channel each one
// reaches, the replies read within their length (a reply that does not parse
// leaves the caller's record alone), and the format progress notices that
// reach the stored callback on the library's thread.
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drevikdevicefixture.h"
#include "replytexts.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::CameraScript;
using lantest::bytesOf;
using lantest::paddedObject;
using lantest::requestsOf;
using lantest::waitUntil;

// Each test scripts an in-process camera, calls the device, then compares the return code, the
// request that arrived, the log line and any filled record. Commands without a reply come from one
// table that both the routing test and the gate test walk. Reads with a reply share one template
// helper, which takes the method and the comparison as pointers. The format tests store a callback
// through the device and push notices from the camera, so they have to wait for another thread
// before they compare. Log counts build up within a test, so expected counts are either
// differences or totals.
constexpr uint32_t kStorageInfo = 0x10161000;
constexpr uint32_t kFormat = 0x10161001;
constexpr uint32_t kWifi = 0x1010101F;
constexpr uint32_t kCellular = 0x10101021;

class DrevikMaintenance : public lantest::DrevikDeviceTest {};

// Commands without a reply: what reaches the camera, and the line of a refusal.
struct PlainCase {
    const char* name;
    // Binds the method and its arguments, so the loops can treat every row alike and run it as
    // often as they need.
    std::function<WyvRetError(DrevikDeviceImpl&)> call;
    uint32_t command;
    // The channel expected in the request, which is 8 bits wide, so a wider argument arrives as
    // its low byte.
    uint8_t channel;
    // Rows of the same method share this text, so a test has to compare the count before and after
    // a call and not an absolute number.
    const char* refusedLine;
};

// Builds a fresh table on every call. The gate test also uses its size to work out how many log
// lines to expect, so a new row is counted there without further change.
std::vector<PlainCase> plainCommands() {
    // The rows cover the edges of each argument. Reboot 257 is 0x101, whose low byte gives channel
    // 1. For reset, kind 0 picks 0x10181001, while 1 and 7 both pick 0x10181002. The ircut and
    // lamp rows split the same way: 0 takes one command, and the non-zero values tried, -3 among
    // them, take the other.
    return {
        {"reboot 0", [](DrevikDeviceImpl& d) { return d.rebootDevice(0); }, 0x10181000, 0,
         "127.0.0.1 --> reboot err 141"},
        {"reboot 1", [](DrevikDeviceImpl& d) { return d.rebootDevice(1); }, 0x10181000, 1,
         "127.0.0.1 --> reboot err 141"},
        {"reboot 257 as 8 bits", [](DrevikDeviceImpl& d) { return d.rebootDevice(257); }, 0x10181000, 1,
         "127.0.0.1 --> reboot err 141"},
        {"reset 0 simple", [](DrevikDeviceImpl& d) { return d.resetDevice(0, 0); }, 0x10181001, 0,
         "127.0.0.1 --> reset device err 141"},
        {"reset 0 full", [](DrevikDeviceImpl& d) { return d.resetDevice(0, 1); }, 0x10181002, 0,
         "127.0.0.1 --> reset device err 141"},
        {"reset 1 simple", [](DrevikDeviceImpl& d) { return d.resetDevice(1, 0); }, 0x10181001, 1,
         "127.0.0.1 --> reset device err 141"},
        {"reset 1 full", [](DrevikDeviceImpl& d) { return d.resetDevice(1, 1); }, 0x10181002, 1,
         "127.0.0.1 --> reset device err 141"},
        {"reset kind 7", [](DrevikDeviceImpl& d) { return d.resetDevice(0, 7); }, 0x10181002, 0,
         "127.0.0.1 --> reset device err 141"},
        {"clear custom", [](DrevikDeviceImpl& d) { return d.clearCustomData(); }, 0x10181003, 0,
         "127.0.0.1 --> clear custom err 141"},
        {"mic", [](DrevikDeviceImpl& d) { return d.factoryTestMic(); }, 0x10241000, 0,
         "127.0.0.1 --> factory test mic err 141"},
        {"speaker", [](DrevikDeviceImpl& d) { return d.factoryTestSpeaker(); }, 0x10221001, 0,
         "127.0.0.1 --> factory test speaker err 141"},
        {"ircut 0", [](DrevikDeviceImpl& d) { return d.factoryTestIRCut(0); }, 0x10241004, 0,
         "127.0.0.1 --> factory test ircut err 141"},
        {"ircut 1", [](DrevikDeviceImpl& d) { return d.factoryTestIRCut(1); }, 0x10241005, 0,
         "127.0.0.1 --> factory test ircut err 141"},
        {"ircut -3", [](DrevikDeviceImpl& d) { return d.factoryTestIRCut(-3); }, 0x10241005, 0,
         "127.0.0.1 --> factory test ircut err 141"},
        {"lamp 0", [](DrevikDeviceImpl& d) { return d.factoryTestLamp(0); }, 0x10221002, 0,
         "127.0.0.1 --> factory test lamp err 141"},
        {"lamp 2", [](DrevikDeviceImpl& d) { return d.factoryTestLamp(2); }, 0x10221003, 0,
         "127.0.0.1 --> factory test lamp err 141"},
        {"switch sensor", [](DrevikDeviceImpl& d) { return d.factoryTestMultiSensor(); }, 0x1024100C, 0,
         "127.0.0.1 --> factory test switch sensor err 141"},
    };
}

// Each row runs twice, first accepted and then refused with 141, so one pass covers both the
// request that is sent and the error path with its log line.
TEST_F(DrevikMaintenance, CommandsReachTheirCommandAndChannel) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    for (const PlainCase& c : plainCommands()) {
        SCOPED_TRACE(c.name);
        // The camera keeps its requests across rows, so the new one is recognised by the growth in
        // the count.
        const size_t before = camera.requests().size();
        EXPECT_EQ(c.call(*device), Success);
        const auto requests = camera.requests();
        // This stops the test unless exactly one request was added, because the checks below take
        // the last entry to be the one this row caused.
        ASSERT_EQ(requests.size(), before + 1);
        const fake_drevik::Request& r = requests.back();
        EXPECT_EQ(r.head.command, c.command);
        EXPECT_EQ(r.channel, c.channel);
        EXPECT_EQ(r.head.value, 0u) << "the argument only picks the command";
        EXPECT_TRUE(r.payload.empty());

        // Five reset rows log the same text, so the fifth of them already finds four earlier lines
        // here.
        const int lines = logCount(c.refusedLine);
        // Setting only the result makes the camera refuse this command and leaves the others
        // answering as before.
        camera.script([&](CameraScript& s) { s.replies[c.command].result = 141; });
        EXPECT_EQ(c.call(*device), DeviceError);
        EXPECT_EQ(logCount(c.refusedLine), lines + 1);
        // Neighbouring rows reuse a command, as reboot 0 and reboot 1 both send 0x10181000. If the
        // refusal stayed in place, the next row's first call would return DeviceError where
        // Success is expected.
        camera.script([&](CameraScript& s) { s.replies.erase(c.command); });
    }
}

// The two calls are repeated while connected, after the disconnect and with the front end stopped.
// The same answer in all three states shows that they pass neither the session check nor the front
// end check.
TEST_F(DrevikMaintenance, AlarmTestsAnswerZeroAndSendNothing) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->factoryTestAlarmIn(), Success);
    EXPECT_EQ(device->factoryTestAlarmOut(), Success);
    device->disconnect();
    EXPECT_EQ(device->factoryTestAlarmIn(), Success);
    EXPECT_EQ(device->factoryTestAlarmOut(), Success);
    stopFrontEnd();
    EXPECT_EQ(device->factoryTestAlarmIn(), Success);
    EXPECT_EQ(device->factoryTestAlarmOut(), Success);
    // The login does not show up in requests(), so an empty list here means that the alarm calls
    // sent nothing even while a session was open.
    EXPECT_TRUE(camera.requests().empty());
    // Other calls log this line when the front end is stopped, so its absence shows that the alarm
    // tests return before that check.
    EXPECT_EQ(logCount("sdk not inited"), 0);
}

// The device is made but not connected, so the first round meets the session check alone. After
// the stop both conditions hold, and NotInited shows that the front end is checked before the
// session.
TEST_F(DrevikMaintenance, GatesComeFirst) {
    Camera camera;
    auto device = makeDevice(camera);
    WyvStorageDisk disk;
    WyvWifiData wifi;
    Wyv4GSignal cellular;
    // Calls the four methods that read a reply or take a callback. They need arguments of
    // different types and so do not fit the plain table. The lambda runs once per state, and each
    // run repeats the calls.
    auto replyCommands = [&] {
        return std::vector<WyvRetError>{device->getStorageDiskInfo(disk), device->formatStorageDisk([](int) {}),
                                        device->getFactoryTestWifiSignal(wifi),
                                        device->getFactoryTest4gSignal(cellular)};
    };
    for (const PlainCase& c : plainCommands()) EXPECT_EQ(c.call(*device), NotConnected) << c.name;
    for (WyvRetError rc : replyCommands()) EXPECT_EQ(rc, NotConnected);
    stopFrontEnd();
    for (const PlainCase& c : plainCommands()) EXPECT_EQ(c.call(*device), NotInited) << c.name;
    for (WyvRetError rc : replyCommands()) EXPECT_EQ(rc, NotInited);
    // With the 17 rows of the table and the 4 calls of the lambda this comes to 21 lines. The
    // NotConnected round adds none, because it logs nothing with this text.
    EXPECT_EQ(logCount("sdk not inited"), static_cast<int>(plainCommands().size()) + 4);
    // Checks operations() and not just requests(), so a login attempt would be noticed too.
    EXPECT_TRUE(camera.operations().empty());
}

// ---- replies ----

// One reply of the camera and what the caller's record holds afterwards.
template <class Record>
struct ReplyCase {
    const char* name;
    // The raw bytes of the reply, which need not be valid JSON or even text that is complete.
    fake_drevik::Bytes reply;
    WyvRetError result;
    // The whole record expected after the call. In a ParseFailed case this is the sentinel itself,
    // so a field written before the failure is noticed.
    Record record;
};

// Each reply in turn, read into a record that starts as `sentinel`; then a
// refusal, which is never parsed. `failedLine` is logged once per 10.
template <class Record>
void expectReplies(DrevikDeviceImpl& device, Camera& camera, uint32_t command,
                   const std::vector<ReplyCase<Record>>& cases, const Record& sentinel,
                   WyvRetError (DrevikDeviceImpl::*read)(Record&), bool (*same)(const Record&, const Record&),
                   const std::function<int(const QString&)>& logCount, const QString& failedLine,
                   const QString& refusedLine) {
    // Counts the cases that should fail to parse, so the log can be checked once as a total after
    // the loop.
    int failures = 0;
    for (const ReplyCase<Record>& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces only the payload, so the result code stays at its default and the outcome
        // depends on the text alone.
        camera.script([&](CameraScript& s) { s.replies[command].payload = c.reply; });
        // Starting again from the sentinel keeps the values of one case from passing as the result
        // of the next.
        Record record = sentinel;
        EXPECT_EQ((device.*read)(record), c.result);
        EXPECT_TRUE(same(record, c.record));
        if (c.result == ParseFailed) ++failures;
    }
    EXPECT_EQ(logCount(failedLine), failures);
    const auto sent = requestsOf(camera, command);
    // One request per case means that a reply which fails to parse is not asked for again. The
    // assertion also protects the access to the first element below.
    ASSERT_EQ(sent.size(), cases.size());
    EXPECT_EQ(sent[0].channel, 0);

    // The refusal carries the payload of the first case, which would parse. If the device read it
    // in spite of the error code, the record would change and the comparison with the sentinel
    // would fail.
    camera.script([&](CameraScript& s) {
        s.replies[command].result = 140;
        s.replies[command].payload = cases.front().reply;
    });
    Record record = sentinel;
    EXPECT_EQ((device.*read)(record), DeviceError);
    EXPECT_TRUE(same(record, sentinel));
    EXPECT_EQ(logCount(refusedLine), 1);
}

// ---- storage card ----

WyvStorageDisk sentinelDisk() {
    // The value 7 appears in none of the replies, so any field that still holds it was not written
    // by the call.
    WyvStorageDisk disk;
    disk.status = 7;
    disk.partitionNumber = 7;
    disk.totalSpace = 7;
    disk.freeSpace = 7;
    return disk;
}

bool sameDisk(const WyvStorageDisk& a, const WyvStorageDisk& b) {
    return a.status == b.status && a.partitionNumber == b.partitionNumber && a.totalSpace == b.totalSpace &&
           a.freeSpace == b.freeSpace;
}

TEST_F(DrevikMaintenance, StorageReplies) {
    // Kept without the outer braces, so the cases can wrap it as a plain object, as a padded one
    // or inside an array.
    const std::string card = "\"Disk\":[{\"PartitionNumber\":2,\"TotalSpace\":30000,\"FreeSpace\":1200,\"Status\":1}]";
    // The braces follow the order of the struct, status first, while the JSON text has Status
    // last. Hence 1, 2, 30000, 1200.
    const WyvStorageDisk filled{1, 2, 30000, 1200};
    // A valid object without a disk entry sets the status to 0 and leaves the other three fields
    // at 7, so this expected record is part sentinel.
    WyvStorageDisk noDisk = sentinelDisk();
    noDisk.status = 0;
    // Numbers outside int are clamped and do not wrap: 1e30 gives INT_MAX, -1e30 gives INT_MIN,
    // and 4294967296, which would wrap to 0, gives INT_MAX. A reply of kMessageSize still parses,
    // while one 10 bytes longer loses its end and fails.
    const std::vector<ReplyCase<WyvStorageDisk>> cases = {
        {"a card", bytesOf("{" + card + "}"), Success, filled},
        {"fills the buffer", paddedObject(card, DrevikDeviceImpl::kMessageSize), Success, filled},
        {"huge numbers", bytesOf("{\"Disk\":[{\"PartitionNumber\":1e30,\"TotalSpace\":-1e30,\"FreeSpace\":"
                                 "4294967296,\"Status\":3}]}"),
         Success, WyvStorageDisk{3, INT_MAX, INT_MIN, INT_MAX}},
        // Any JSON object goes through the parser, as the camera meant it.
        {"no Disk", bytesOf("{\"Other\":1}"), Success, noDisk},
        {"empty Disk list", bytesOf("{\"Disk\":[]}"), Success, noDisk},
        // Anything else is no answer: 10, record untouched.
        {"not json", bytesOf("Disk: none"), ParseFailed, sentinelDisk()},
        {"array", bytesOf("[{" + card + "}]"), ParseFailed, sentinelDisk()},
        {"text", bytesOf("\"Disk\""), ParseFailed, sentinelDisk()},
        {"empty", {}, ParseFailed, sentinelDisk()},
        {"cut by the buffer", paddedObject(card, DrevikDeviceImpl::kMessageSize + 10), ParseFailed, sentinelDisk()},
    };
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    expectReplies(*device, camera, kStorageInfo, cases, sentinelDisk(), &DrevikDeviceImpl::getStorageDiskInfo,
                  sameDisk, [this](const QString& line) { return logCount(line); },
                  "127.0.0.1 --> sd card info is no json object", "127.0.0.1 --> get sd card info err 140");
}

// ---- format progress ----

// Values a callback received, on which threads.
class ProgressRecorder {
public:
    // The callback holds a bare pointer to this recorder, so the recorder has to outlive the time
    // the device keeps the callback. Both vectors grow under one lock and so stay the same length.
    WyvFormatProgressCallback callback() {
        return [this](int value) {
            std::lock_guard<std::mutex> lock(mutex_);
            values_.push_back(value);
            threads_.push_back(std::this_thread::get_id());
        };
    }
    // Returns a copy made under the lock, so a caller can compare it while further notices arrive.
    std::vector<int> values() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }
    // Polls through values(), which takes the mutex itself, so it must not be called with the
    // mutex held.
    bool waitFor(size_t count) const {
        return waitUntil([&] { return values().size() >= count; });
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<int> values_;
    std::vector<std::thread::id> threads_;
};

// Three formats store three recorders in turn: accepted, refused, then accepted again. After each
// one the test sends notices and checks which recorder heard them.
TEST_F(DrevikMaintenance, FormatProgressReachesTheStoredCallback) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    ProgressRecorder first;
    ASSERT_EQ(device->formatStorageDisk(first.callback()), Success);
    ASSERT_EQ(requestsOf(camera, kFormat).size(), 1u);
    EXPECT_EQ(requestsOf(camera, kFormat)[0].channel, 0);
    for (uint32_t v : {10u, 50u, 100u}) ASSERT_TRUE(camera.sendFormatProgress(0, v));
    ASSERT_TRUE(first.waitFor(3));
    EXPECT_EQ(first.values(), (std::vector<int>{10, 50, 100}));
    for (std::thread::id id : first.threads()) EXPECT_NE(id, std::this_thread::get_id()) << "the library's thread";

    // Refused: 11, and the callback of the refused format stays in place.
    ProgressRecorder refused;
    // The refusal stays scripted while the next notices are sent. That does no harm, as notices
    // are pushed by the camera and are no reply to the format request.
    camera.script([](CameraScript& s) { s.replies[kFormat].result = 140; });
    EXPECT_EQ(device->formatStorageDisk(refused.callback()), DeviceError);
    EXPECT_EQ(logCount("127.0.0.1 --> format sd card err 140"), 1);
    // Any 32-bit value arrives unchanged.
    for (uint32_t v : {0u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu}) ASSERT_TRUE(camera.sendFormatProgress(0, v));
    ASSERT_TRUE(refused.waitFor(4));
    // The unsigned value is read as a signed one of the same bits: 0xFFFFFFFF becomes -1 and
    // 0x80000000 becomes INT_MIN.
    EXPECT_EQ(refused.values(), (std::vector<int>{0, -1, INT_MIN, INT_MAX}));

    // A second format with another callback gets what follows; the others
    // hear nothing more.
    ProgressRecorder second;
    // Removes the scripted 140, without which the next format would be refused as well.
    camera.script([](CameraScript& s) { s.replies.erase(kFormat); });
    ASSERT_EQ(device->formatStorageDisk(second.callback()), Success);
    ASSERT_TRUE(camera.sendFormatProgress(0, 42));
    ASSERT_TRUE(second.waitFor(1));
    EXPECT_EQ(second.values(), (std::vector<int>{42}));
    // The wait above has seen 42 reach the new recorder, so a stray delivery of the earlier
    // notices would already show in these two counts.
    EXPECT_EQ(first.values().size(), 3u);
    EXPECT_EQ(refused.values().size(), 4u);
    // The recorders go before the device: let go of the stored callback.
    ASSERT_EQ(device->formatStorageDisk({}), Success);
}

// Notices keep arriving on the library's thread while the callback is
// replaced from this one; every notice reaches one callback whole.
TEST_F(DrevikMaintenance, ReplacingTheCallbackWhileNoticesArrive) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    // Shared ownership, because the device is declared earlier and is destroyed later than these
    // locals, while it may still hold a callback that uses them.
    auto received = std::make_shared<std::atomic<int>>(0);
    // One slot for each callback number from 0 to 7, atomic because the library's thread writes
    // while this one reads.
    auto lastOf = std::make_shared<std::vector<std::atomic<int>>>(8);
    auto callbackFor = [received, lastOf](int which) {
        return [received, lastOf, which](int value) {
            (*lastOf)[static_cast<size_t>(which)].store(value);
            // Counted after the value is stored, so once the count is complete all the stores are
            // done too.
            received->fetch_add(1);
        };
    };
    // A callback is in place before the first notice.
    ASSERT_EQ(device->formatStorageDisk(callbackFor(0)), Success);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        while (!stop.load()) {
            // Only notices the camera managed to send are counted, which lets the count be
            // compared with those received. Their values run from 0 to 99.
            if (camera.sendFormatProgress(0, static_cast<uint32_t>(sent.load() % 100))) sent.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The 40 rounds go through the numbers 0 to 7 five times, so the stored callback changes again
    // and again while the sender runs.
    for (int round = 0; round < 40; ++round) ASSERT_EQ(device->formatStorageDisk(callbackFor(round % 8)), Success);
    ASSERT_TRUE(waitUntil([&] { return sent.load() > 200; }, 10000));
    stop.store(true);
    // The sender is joined before the counts are compared. From here on the sent count is final,
    // and only notices still on their way have to arrive.
    sender.join();
    ASSERT_TRUE(waitUntil([&] { return received->load() == sent.load(); }, 10000))
        << received->load() << " of " << sent.load();

    // The last one stored gets the next notice.
    ASSERT_EQ(device->formatStorageDisk(callbackFor(3)), Success);
    (*lastOf)[3].store(-5);
    // The sender may have left a 77 in slot 3, so the slot was set to -5 first, a value outside 0
    // to 99. A 77 found there now can only come from this notice.
    ASSERT_TRUE(camera.sendFormatProgress(0, 77));
    ASSERT_TRUE(waitUntil([&] { return (*lastOf)[3].load() == 77; }));
}

// ---- signal reads ----

bool sameWifi(const WyvWifiData& a, const WyvWifiData& b) {
    return a.quality == b.quality && a.signal == b.signal && a.noise == b.noise;
}

// Compares the reserved field as well, so the cases show that the read leaves it alone.
bool sameCellular(const Wyv4GSignal& a, const Wyv4GSignal& b) {
    return a.reserved == b.reserved && a.signal == b.signal && a.noise == b.noise;
}

TEST_F(DrevikMaintenance, WifiSignalReplies) {
    const std::string good = "\"Quality\":80,\"Signal\":-40,\"Noise\":-90";
    const WyvWifiData sentinel{7, 7, 7};
    // A missing member or one of the wrong type fails the whole read. Quality 80 comes first in
    // both of those texts, yet the record has to stay at 7, so nothing may be stored before all
    // three members are checked. One byte over kMessageSize is enough to fail.
    const std::vector<ReplyCase<WyvWifiData>> cases = {
        {"good", bytesOf("{" + good + "}"), Success, WyvWifiData{80, -40, -90}},
        {"fills the buffer", paddedObject(good, DrevikDeviceImpl::kMessageSize), Success, WyvWifiData{80, -40, -90}},
        {"huge numbers", bytesOf("{\"Quality\":1e300,\"Signal\":-1e300,\"Noise\":4294967296}"), Success,
         WyvWifiData{INT_MAX, INT_MIN, INT_MAX}},
        {"not json", bytesOf("Quality=80"), ParseFailed, sentinel},
        {"empty", {}, ParseFailed, sentinel},
        {"wrong type", bytesOf("{\"Quality\":80,\"Signal\":\"strong\",\"Noise\":-90}"), ParseFailed, sentinel},
        {"member missing", bytesOf("{\"Quality\":80,\"Signal\":-40}"), ParseFailed, sentinel},
        {"cut by the buffer", paddedObject(good, DrevikDeviceImpl::kMessageSize + 1), ParseFailed, sentinel},
    };
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    expectReplies(*device, camera, kWifi, cases, sentinel, &DrevikDeviceImpl::getFactoryTestWifiSignal, sameWifi,
                  [this](const QString& line) { return logCount(line); }, "127.0.0.1 --> parse wifi data err -1",
                  "127.0.0.1 --> get wifi strength err 140");
}

TEST_F(DrevikMaintenance, CellularSignalReplies) {
    const Wyv4GSignal sentinel{7, 7, 7};
    // The Signal member is a grade that is turned into a level: 0 gives -10000, 3 gives -76 and 4
    // gives -69. A grade as large as 1e300 matches no level, so the signal keeps its 7 while the
    // call still succeeds and the noise is clamped to INT_MIN.
    const std::vector<ReplyCase<Wyv4GSignal>> cases = {
        {"grade 3", bytesOf("{\"Signal\":3,\"Noise\":-100}"), Success, Wyv4GSignal{7, -76, -100}},
        {"grade 0", bytesOf("{\"Signal\":0,\"Noise\":-1}"), Success, Wyv4GSignal{7, -10000, -1}},
        {"fills the buffer", paddedObject("\"Signal\":4,\"Noise\":-9", DrevikDeviceImpl::kMessageSize), Success,
         Wyv4GSignal{7, -69, -9}},
        {"huge grade", bytesOf("{\"Signal\":1e300,\"Noise\":-1e300}"), Success, Wyv4GSignal{7, 7, INT_MIN}},
        {"not json", bytesOf("Signal 3"), ParseFailed, sentinel},
        {"empty", {}, ParseFailed, sentinel},
        {"wrong type", bytesOf("{\"Signal\":[3],\"Noise\":-100}"), ParseFailed, sentinel},
        {"noise missing", bytesOf("{\"Signal\":3}"), ParseFailed, sentinel},
        {"cut by the buffer", paddedObject("\"Signal\":3,\"Noise\":-1", DrevikDeviceImpl::kMessageSize + 64),
         ParseFailed, sentinel},
    };
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    expectReplies(*device, camera, kCellular, cases, sentinel, &DrevikDeviceImpl::getFactoryTest4gSignal,
                  sameCellular, [this](const QString& line) { return logCount(line); },
                  "127.0.0.1 --> parse cellular signal err -1", "127.0.0.1 --> get cellular err 140");
}

// The Wi-Fi measurement may take the camera a while: the read waits 30 s.
TEST_F(DrevikMaintenance, SlowWifiAnswerStillCounts) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    // The answer comes after 20 s, inside the 30 s the read allows. A wait cut to 10 s would make
    // this test fail, and the delay is also why it takes at least 20 s to run.
    camera.script([](CameraScript& s) {
        s.replies[kWifi].payload = bytesOf("{\"Quality\":61,\"Signal\":-55,\"Noise\":-92}");
        s.replies[kWifi].delay_ms = 20000;
    });
    WyvWifiData data;
    EXPECT_EQ(device->getFactoryTestWifiSignal(data), Success);
    EXPECT_EQ(data.quality, 61);
    EXPECT_EQ(data.signal, -55);
    EXPECT_EQ(data.noise, -92);
}

}  // namespace
