// ctest-labels: tsan
// The Tolvan device's commands over the real libtolvan and the fake camera:
// one table over the set family, the time sync and the commands without
// payload (major, minor, parameter and body as the camera got them, a
// refusal's line), texts that cannot be built, PTZ with its preset texts,
// the replies of the storage card and the signal tests, the format progress
// and its callback, and the slots that send nothing. No line may hold an
// account password.
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core_common/wyvmessagepara.h"
#include "core_common/wyvmessageparse.h"
#include "tolvandevicefixture.h"

namespace {

using fake_tolvan::Bytes;
using fake_tolvan::CommandReply;
using fake_tolvan::FakeTolvanCamera;
using lantest::commandsOf;
using lantest::waitUntil;
using P = WyvMessageParse;

// Differs from the cameras' login password, so a search of the log for one cannot hit the other.
const char* const kAccountPassword = "Acct-Secret-3390";

WyvOSDPara osdRecord() {
    WyvOSDPara osd;
    osd.enable = 1;
    osd.timeTitleEnable = 1;
    osd.timePosition = 2;
    osd.channelTitleEnable = 1;
    osd.channelTitlePosition = 3;
    // Plain ASCII; the firmware test puts its own title over it, and the build failure test spoils
    // timePosition.
    std::strcpy(osd.channelTitleText, "Gate");
    return osd;
}

WyvAccountPara accountRecord() {
    WyvAccountPara account;
    std::strcpy(account.name, "fieldtech3");
    std::strcpy(account.password, kAccountPassword);
    return account;
}

// The built text as it goes out: its bytes and the terminator.
Bytes built(const std::function<int(char*, int)>& build) {
    char text[TolvanDeviceImpl::kMessageSize] = {};
    const int length = build(text, sizeof text);
    // The length already counts the terminator, so nothing is appended. A build that fails, with 0
    // or less, gives empty bytes.
    return length > 0 ? Bytes(text, text + length) : Bytes();
}

// One command: how to call it, what the camera must see, the failure text.
struct CommandCase {
    const char* name;
    uint8_t major, minor;
    // Runs against connected, unconnected and stopped devices alike, so it must not expect a
    // certain result itself.
    std::function<WyvRetError(TolvanDeviceImpl&)> call;
    std::function<int(char*, int)> build;  // empty: no payload
    // The log text up to the error number, which the test appends. A trailing blank belongs here
    // only where the device writes one: "set default user err" gives "set default user err105",
    // "set lamp err " gives "set lamp err 105".
    const char* failText;
};

std::vector<CommandCase> commandTable() {
    // Static, so that the lambdas can use the records without capturing them and still find them
    // after this function has returned. The call and the expected text of a row read the same
    // record, so they cannot drift apart.
    static const WyvVideoPara video{3, 5, 1, 1};
    static const WyvAudioPara audio{1, 70, 80, 0};
    static const WyvOSDPara osd = osdRecord();
    static const WyvQwtPara qwt{1, 2, 1};
    static const WyvLampPara lamp{2, 1, 0, 0, 1};
    static const WyvImagePara image{1, 0, 1, 0};
    static const WyvAccountPara account = accountRecord();
    static const WyvSystemPara system{1, 20, "IPC-X1", 0};
    using D = TolvanDeviceImpl;
    // The OSD row builds the older form (false) and so holds only for firmware before 1.09.45.
    // Where a command has no payload, an argument can show in the minor number: resetDevice(1, 0)
    // is 129 and resetDevice(0, 2) is 130, IR cut 0 is 130 and 5 is 131, lamp 0 is 132 and 2 is
    // 133. The 3 given to rebootDevice() shows up nowhere.
    return {
        {"video encoder", 52, 133, [](D& d) { return d.setVideoEncoder(video); },
         [](char* o, int c) { return P::buildVideoEncoder(video, o, c); }, "set video encoder err "},
        {"audio encoder", 52, 132, [](D& d) { return d.setAudioEncoder(audio); },
         [](char* o, int c) { return P::buildAudio(audio, o, c); }, "set audio encoder err "},
        {"osd", 52, 135, [](D& d) { return d.setVideoOSD(osd); },
         [](char* o, int c) { return P::buildOSD(osd, false, o, c); }, "set video osd err "},
        {"qwt", 52, 146, [](D& d) { return d.setQWT(qwt); }, [](char* o, int c) { return P::buildQWT(qwt, o, c); },
         "set qwt err "},
        {"lamp", 52, 154, [](D& d) { return d.setLamp(lamp); },
         [](char* o, int c) { return P::buildLamp(lamp, o, c); }, "set lamp err "},
        {"video color", 52, 134, [](D& d) { return d.setVideoColor(image); },
         [](char* o, int c) { return P::buildImage(image, o, c); }, "set video color err "},
        {"default user", 54, 132, [](D& d) { return d.setDefaultUser(account); },
         [](char* o, int c) { return P::buildDefaultUser(account, o, c); }, "set default user err"},
        {"system", 52, 128, [](D& d) { return d.setSystem(system); },
         [](char* o, int c) { return P::buildSystem(system, o, c); }, "set system err "},
        {"reboot", 58, 128, [](D& d) { return d.rebootDevice(3); }, {}, "reboot err "},
        {"simple reset", 58, 129, [](D& d) { return d.resetDevice(1, 0); }, {}, "reset err "},
        {"full reset", 58, 130, [](D& d) { return d.resetDevice(0, 2); }, {}, "reset err "},
        {"clear custom", 74, 0, [](D& d) { return d.clearCustomData(); }, {}, "clear custom err "},
        {"mic", 76, 129, [](D& d) { return d.factoryTestMic(); }, {}, "factory test mic err "},
        {"speaker", 76, 128, [](D& d) { return d.factoryTestSpeaker(); }, {}, "factory test speaker err "},
        {"ircut off", 76, 130, [](D& d) { return d.factoryTestIRCut(0); }, {}, "factory test ircut err "},
        {"ircut on", 76, 131, [](D& d) { return d.factoryTestIRCut(5); }, {}, "factory test ircut err "},
        {"lamp 0", 76, 132, [](D& d) { return d.factoryTestLamp(0); }, {}, "factory test lamp err "},
        {"lamp 2", 76, 133, [](D& d) { return d.factoryTestLamp(2); }, {}, "factory test lamp err "},
        {"alarm in", 76, 134, [](D& d) { return d.factoryTestAlarmIn(); }, {}, "factory test alarm in err "},
        {"alarm out", 76, 135, [](D& d) { return d.factoryTestAlarmOut(); }, {}, "factory test alarm out err "},
        {"multi sensor", 76, 138, [](D& d) { return d.factoryTestMultiSensor(); }, {},
         "factory test multi sensor err "},
    };
}

class TolvanCommands : public lantest::TolvanDeviceTest {};

// Runs each row twice on one connection: accepted, to compare the frame the camera got, then
// refused with 105, to check the result and the log line.
TEST_F(TolvanCommands, EveryCommandAsTheCameraGetsIt) {
    FakeTolvanCamera& camera = makeCamera();
    // The last firmware before the newer OSD form, which the OSD row of the table relies on.
    auto device = connectedDevice(camera, 1, 2, lantest::tolvanRecord("V1.09.44"));
    ASSERT_TRUE(device);
    for (const CommandCase& c : commandTable()) {
        SCOPED_TRACE(c.name);
        // Drops the frames of the row before, including its refused command, so that exactly one
        // is left to count.
        camera.clearRecords();
        ASSERT_EQ(c.call(*device), Success);
        // No wait is needed: the call has returned with the camera's answer, so the command has
        // already arrived.
        const auto got = commandsOf(camera);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].major, c.major);
        EXPECT_EQ(got[0].minor, c.minor);
        EXPECT_EQ(got[0].param, 0u);
        EXPECT_EQ(got[0].channel, TolvanDeviceImpl::kControlChannel);
        // Rows without a build function must arrive with no body at all, not even a terminator.
        EXPECT_EQ(got[0].body, c.build ? built(c.build) : Bytes());

        camera.setCommandReply(c.major, c.minor, CommandReply{true, 105, 0, "", 0});
        // Needed for the count of one below: both reset rows log the same text, "reset err 105".
        clearLog();
        EXPECT_EQ(c.call(*device), DeviceError);
        EXPECT_EQ(logCount(QString("(tldvipl) ") + c.failText + "105"), 1);
        // Puts the default reply back, so the camera accepts this command again.
        camera.setCommandReply(c.major, c.minor, CommandReply{});
    }
    EXPECT_EQ(logCount(QString::fromUtf8(kAccountPassword)), 0);
    EXPECT_TRUE(passwordNeverLogged());
}

// The time sync sends the local clock as built at the moment of the call.
TEST_F(TolvanCommands, SyncDeviceTime) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->syncDeviceTime(), Success);
    const auto got = commandsOf(camera, 52, 129);
    ASSERT_EQ(got.size(), 1u);
    // Must stop the test here, since back() on an empty body is undefined.
    ASSERT_FALSE(got[0].body.empty());
    EXPECT_EQ(got[0].body.back(), 0);
    // Comparing sizes is enough to show the shape; comparing bytes would fail whenever the second
    // changes between the two builds.
    const Bytes now = built(P::buildDateTime);
    // Same shape as a text built now (the seconds may differ).
    EXPECT_EQ(got[0].body.size(), now.size());
    camera.setCommandReply(52, 129, CommandReply{true, 102, 0, "", 0});
    EXPECT_EQ(device->syncDeviceTime(), DeviceError);
    EXPECT_EQ(logCount("set dev time err 102"), 1);
}

// Takes the refusals in turn on one device: never connected, connected but announcing an upgrade,
// and front end stopped.
TEST_F(TolvanCommands, GatesBeforeAnythingIsSent) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = makeDevice(camera);
    for (const CommandCase& c : commandTable()) EXPECT_EQ(c.call(*device), NotConnected) << c.name;
    // Each refused call logs one such line, so the count must equal the number of rows.
    EXPECT_EQ(logCount("handle=0x0, status=0"), static_cast<int>(commandTable().size()));
    ASSERT_EQ(device->connect(3, 20), Success);
    ASSERT_TRUE(waitUntil([&] { return device->getConnectStatus() == ConnectSucceed; }));
    // While the camera announces an upgrade the status reads 11.
    WyvDevSrchUserData record = lantest::tolvanRecord();
    // The connection stays up; the flag in the search record alone moves the reported status from
    // ConnectSucceed to 11, and commands are refused for it.
    record.statusFlag5 = 1;
    device->setUserData(record);
    EXPECT_EQ(device->rebootDevice(0), NotConnected);
    EXPECT_EQ(logCount(", status=11"), 1);
    // Covers everything since the connect: neither the login nor the refused reboot may leave a
    // command at the camera.
    EXPECT_TRUE(commandsOf(camera).empty());

    stopFrontEnd();
    // The device still carries the upgrade record, yet the answer is NotInited and not
    // NotConnected: the front end is checked before the connection.
    for (const CommandCase& c : commandTable()) EXPECT_EQ(c.call(*device), NotInited) << c.name;
}

TEST_F(TolvanCommands, TextsThatCannotBeBuiltAnswerNineAndSendNothing) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    WyvOSDPara badPosition = osdRecord();
    // A position the builder refuses with -1. The device is connected, so the failure comes from
    // the text and not from an earlier check.
    badPosition.timePosition = 9;
    EXPECT_EQ(device->setVideoOSD(badPosition), BuildFailed);
    EXPECT_EQ(logCount("build osd err -1"), 1);
    EXPECT_TRUE(commandsOf(camera).empty());
}

// The OSD text takes the newer form from firmware 1.09.45 on.
TEST_F(TolvanCommands, OsdTextFollowsTheFirmware) {
    FakeTolvanCamera& camera = makeCamera();
    WyvOSDPara osd = osdRecord();
    // A title with bytes beyond ASCII, so that the encoding of the text matters.
    std::strcpy(osd.channelTitleText, "\xe5\x89\x8d Gate");
    for (bool utf8 : {false, true}) {
        // A new device for each turn, as the form follows the firmware in its search record:
        // "V1.09.44" must send the older form and "V1.09.45" the newer.
        auto device = connectedDevice(camera, 1, 2, lantest::tolvanRecord(utf8 ? "V1.09.45" : "V1.09.44"));
        ASSERT_TRUE(device);
        camera.clearRecords();
        ASSERT_EQ(device->setVideoOSD(osd), Success);
        const auto got = commandsOf(camera, 52, 135);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].body, built([&](char* o, int c) { return P::buildOSD(osd, utf8, o, c); })) << utf8;
        // Ends this connection before the next turn dials the same camera. The device itself stays
        // registered until TearDown().
        device->disconnect();
    }
}

// The minor number is the command's value plus 128: PtzAddPreset is 16 and goes out as 144,
// PtzCommand19 as 147. Only the three preset commands carry a body; PtzStop is given preset 3 and
// still sends none. The name of an added preset counts one lower than its ID, so preset 3 is
// called "test_002".
TEST_F(TolvanCommands, PtzCommandsAndPresets) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    struct Case {
        WyvPtzCommand command;
        int speed, preset;
        uint8_t minor;
        std::string body;  // without the terminator; empty: no payload
    } const cases[] = {
        {PtzAddPreset, 4, 3, 144, R"({"ID":3,"Name":"test_002"})"},
        {PtzDeletePreset, 0, 7, 145, R"({"ID":7})"},
        {PtzCallPreset, 1, 2, 146, R"({"ID":2})"},
        {PtzStop, 0, 3, 128, ""},
        {PtzUp, 6, 0, 129, ""},
        {PtzZoomIn, 2, 0, 139, ""},
        {PtzCommand19, 1, 0, 147, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command));
        camera.clearRecords();
        // Channel 9 is accepted although the device was made with one channel.
        ASSERT_EQ(device->ptzControl(9, c.command, c.speed, c.preset), Success);
        const auto got = commandsOf(camera);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].major, 60);
        EXPECT_EQ(got[0].minor, c.minor);
        // The speed travels in the frame's parameter, for preset commands too: adding preset 3
        // with speed 4 sends 4.
        EXPECT_EQ(got[0].param, static_cast<uint32_t>(c.speed));
        Bytes body(c.body.begin(), c.body.end());
        // Only a real body ends in a terminator; adding one to an empty body would expect a byte
        // that is not sent.
        if (!body.empty()) body.push_back(0);
        EXPECT_EQ(got[0].body, body);
    }
    camera.clearRecords();
    // 20 lies just above the highest command in the table, 19. The casts are needed to get such
    // values past the enum type.
    for (int outside : {20, -1, 127})
        EXPECT_EQ(device->ptzControl(0, static_cast<WyvPtzCommand>(outside), 1, 1), InvalidParam) << outside;
    EXPECT_TRUE(commandsOf(camera).empty());
    camera.setCommandReply(60, 144, CommandReply{true, 105, 0, "", 0});
    EXPECT_EQ(device->ptzControl(0, PtzAddPreset, 1, 1), DeviceError);
    EXPECT_EQ(logCount("ptz ctrl cmd(16) err(105)"), 1);
}

// ---- replies ----

// `members` in braces, padded with blanks to `size` bytes.
std::string paddedObject(const std::string& members, size_t size) {
    std::string text = "{" + members;
    // The size counts both braces: 5 bytes of members and size 10 give 6 bytes, 3 blanks and the
    // closing brace. Members too long for the size are not cut; the text then comes out longer.
    if (text.size() + 1 < size) text.append(size - text.size() - 1, ' ');
    return text + "}";
}

// One scripted reply and what the reader must make of it. The record is the whole expected state
// after the call, so for a refused reply it is the sentinel.
template <class Record>
struct ReplyCase {
    const char* name;
    std::string reply;
    WyvRetError result;
    Record record;
};

// Feeds each reply to one reader under answer code 100, then checks once that a refusal with 140
// leaves the record alone. Callers must name Record explicitly, as it cannot be deduced from a
// function or lambda passed for the comparison.
template <class Record>
void expectReplies(TolvanDeviceImpl& device, FakeTolvanCamera& camera, uint8_t major, uint8_t minor,
                   const std::vector<ReplyCase<Record>>& cases, const Record& sentinel,
                   WyvRetError (TolvanDeviceImpl::*read)(Record&), const std::function<bool(const Record&, const Record&)>& same) {
    for (const ReplyCase<Record>& c : cases) {
        SCOPED_TRACE(c.name);
        camera.setCommandReply(major, minor, CommandReply{true, 100, 0, c.reply, 0});
        // A fresh sentinel for each case, so that values read in the case before cannot make this
        // one pass.
        Record record = sentinel;
        EXPECT_EQ((device.*read)(record), c.result);
        EXPECT_TRUE(same(record, c.record));
    }
    // The text is a proper object, yet the result is DeviceError: the code is judged before the
    // reply is parsed.
    camera.setCommandReply(major, minor, CommandReply{true, 140, 0, "{}", 0});
    Record record = sentinel;
    EXPECT_EQ((device.*read)(record), DeviceError);
    EXPECT_TRUE(same(record, sentinel));
}

// None of the replies holds a 7, so a member that still reads 7 was not written.
WyvStorageDisk sentinelDisk() { return WyvStorageDisk{7, 7, 7, 7}; }

bool sameDisk(const WyvStorageDisk& a, const WyvStorageDisk& b) {
    return a.status == b.status && a.partitionNumber == b.partitionNumber && a.totalSpace == b.totalSpace &&
           a.freeSpace == b.freeSpace;
}

// The library copies at most 4095 bytes and a terminator: a longer reply
// is cut and no longer parses.
TEST_F(TolvanCommands, StorageReplies) {
    const std::string card = "\"Disk\":[{\"PartitionNumber\":2,\"TotalSpace\":30000,\"FreeSpace\":1200,\"Status\":1}]";
    // The struct starts with the status, which the JSON has last: status 1, partition 2, then
    // total and free space.
    const WyvStorageDisk filled{1, 2, 30000, 1200};
    // A reply without a Disk member succeeds and sets only the status to 0; the other three
    // members keep their 7.
    WyvStorageDisk noDisk = sentinelDisk();
    noDisk.status = 0;
    // The two padded cases sit on both sides of the limit: kMessageSize - 1 bytes just fit, and
    // one byte more loses the closing brace. The array case holds a good card, but its outermost
    // value is no object, so it is refused.
    const std::vector<ReplyCase<WyvStorageDisk>> cases = {
        {"a card", "{" + card + "}", Success, filled},
        {"fills the buffer", paddedObject(card, TolvanDeviceImpl::kMessageSize - 1), Success, filled},
        {"no Disk", "{\"Other\":1}", Success, noDisk},
        {"not json", "Disk: none", ParseFailed, sentinelDisk()},
        {"array", "[{" + card + "}]", ParseFailed, sentinelDisk()},
        {"empty", "", ParseFailed, sentinelDisk()},
        {"cut by the buffer", paddedObject(card, TolvanDeviceImpl::kMessageSize), ParseFailed, sentinelDisk()},
    };
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    expectReplies<WyvStorageDisk>(*device, camera, 56, 128, cases, sentinelDisk(), &TolvanDeviceImpl::getStorageDiskInfo,
                                  sameDisk);
    // The four are the text that is not JSON, the array, the empty reply and the cut one.
    EXPECT_EQ(logCount("sd info is no json object"), 4);
    EXPECT_EQ(logCount("get sd info err 140"), 1);
}

TEST_F(TolvanCommands, SignalReplies) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    const std::string good = "\"Quality\":80,\"Signal\":-40,\"Noise\":-90";
    const WyvWifiData wifiSentinel{7, 7, 7};
    // All three members are required: with Noise missing, the two values that are there must not
    // reach the record either.
    expectReplies<WyvWifiData>(
        *device, camera, 76, 136,
        {{"good", "{" + good + "}", Success, WyvWifiData{80, -40, -90}},
         {"fills the buffer", paddedObject(good, TolvanDeviceImpl::kMessageSize - 1), Success, WyvWifiData{80, -40, -90}},
         {"not json", "Quality=80", ParseFailed, wifiSentinel},
         {"member missing", "{\"Quality\":80,\"Signal\":-40}", ParseFailed, wifiSentinel},
         {"cut by the buffer", paddedObject(good, TolvanDeviceImpl::kMessageSize + 100), ParseFailed, wifiSentinel}},
        wifiSentinel, &TolvanDeviceImpl::getFactoryTestWifiSignal, [](const WyvWifiData& a, const WyvWifiData& b) {
            return a.quality == b.quality && a.signal == b.signal && a.noise == b.noise;
        });
    // One line each for the text that is not JSON, the missing member and the cut reply.
    EXPECT_EQ(logCount("parse wifi data err -1"), 3);
    EXPECT_EQ(logCount("factory test wifi signal err 140"), 1);

    const Wyv4GSignal cellSentinel{7, 7, 7};
    // The camera sends a grade and not a level: grade 3 is reported as -76, while the noise passes
    // through unchanged. The reserved member keeps its 7, which shows that the reader does not
    // write it.
    expectReplies<Wyv4GSignal>(
        *device, camera, 76, 139,
        {{"grade 3", "{\"Signal\":3,\"Noise\":-100}", Success, Wyv4GSignal{7, -76, -100}},
         {"not json", "Signal 3", ParseFailed, cellSentinel},
         {"noise missing", "{\"Signal\":3}", ParseFailed, cellSentinel}},
        cellSentinel, &TolvanDeviceImpl::getFactoryTest4gSignal, [](const Wyv4GSignal& a, const Wyv4GSignal& b) {
            return a.reserved == b.reserved && a.signal == b.signal && a.noise == b.noise;
        });
    EXPECT_EQ(logCount("parse 4g signal err -1"), 2);
    EXPECT_EQ(logCount("factory test 4g signal err 140"), 1);
}

// ---- storage card format ----

class Progress {
public:
    WyvFormatProgressCallback callback() {
        return [this](int value) {
            // Notices come in while the test thread reads the values, hence the lock. The callback
            // keeps a pointer to this object, which must live for as long as a notice may call it.
            std::lock_guard<std::mutex> lock(mutex_);
            values_.push_back(value);
        };
    }
    std::vector<int> values() {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }

private:
    std::mutex mutex_;
    std::vector<int> values_;
};

TEST_F(TolvanCommands, FormatProgressGoesToTheLatestCallback) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    Progress first, second;
    // A notice before any format is dropped.
    camera.sendMessageTo(TolvanDeviceImpl::kControlChannel, 57, 130, 5, {});
    // The reply of a command comes after it on the same connection: once the
    // command is answered, the notice has been handled.
    ASSERT_EQ(device->factoryTestMic(), Success);
    ASSERT_EQ(device->formatStorageDisk(first.callback()), Success);
    // Counts the format command alone, as the microphone test sent before it has other numbers.
    EXPECT_EQ(commandsOf(camera, 56, 129).size(), 1u);
    camera.sendMessageTo(TolvanDeviceImpl::kControlChannel, 57, 130, 30, {});
    // The exact list also proves that the early notice with 5 was dropped and not kept for this
    // callback.
    ASSERT_TRUE(waitUntil([&] { return first.values() == std::vector<int>{30}; }))
        << ::testing::PrintToString(first.values());

    // The second format is refused, to show that the callback is replaced before the camera's
    // answer is known.
    camera.setCommandReply(56, 129, CommandReply{true, 106, 0, "", 0});
    EXPECT_EQ(device->formatStorageDisk(second.callback()), DeviceError);
    EXPECT_EQ(logCount("fmt sd err 106"), 1);
    // Stored all the same: the camera's notices reach the new one only.
    camera.sendMessageTo(TolvanDeviceImpl::kControlChannel, 57, 130, 100, {});
    ASSERT_TRUE(waitUntil([&] { return second.values() == std::vector<int>{100}; }));
    // Still only the 30: the notice with 100 did not go to the replaced callback as well.
    EXPECT_EQ(first.values(), std::vector<int>{30});

    // The front end's handler with an unknown context.
    int unknown = 0;
    // Called directly with the address of a local variable, which no registered device has. The
    // handler must look the context up, log it and leave it alone.
    sdk().TOLVAN_DISK_FORMAT_CALLBACK(device->getHandle(), 50, &unknown);
    EXPECT_EQ(logCount(QString::asprintf("prv_data=%p not exist", static_cast<void*>(&unknown))), 1);
}

// ---- what a Tolvan camera does not offer ----

TEST_F(TolvanCommands, SlotsWithoutEffectSendNothing) {
    FakeTolvanCamera& camera = makeCamera();
    // Never connected, so a slot that checked the connection would answer NotConnected here.
    auto device = makeDevice(camera);
    stopFrontEnd();  // not even the front end is asked
    QDateTime time = QDateTime::fromSecsSinceEpoch(1000);
    EXPECT_EQ(device->getDeviceTime(time), VersionUnsupported);
    EXPECT_EQ(time, QDateTime::fromSecsSinceEpoch(1000));
    EXPECT_EQ(device->setVideoQualityHigh(WyvVideoQualityHigh{}), Success);
    EXPECT_EQ(device->setSystemMaintenance(WyvSystemMaintenance{}), Success);
    EXPECT_EQ(device->setGB28181(WyvGB28181Para{}), Success);
    // These start values (-1, an empty list, 9) are compared at the end: the playback calls report
    // Success but must not fill in their outputs.
    int result = -1;
    QList<VodFragment> fragments;
    unsigned id = 9;
    EXPECT_EQ(device->vodQueryMonth(0, VodQueryMonth{}, result, 100), Success);
    EXPECT_EQ(device->vodQueryDay(0, VodQueryDay{}, fragments, 100), Success);
    EXPECT_EQ(device->vodStart(0, VodStartPara{}, id), Success);
    EXPECT_EQ(device->vodStop(0, id), Success);
    EXPECT_EQ(device->vodPause(0, id), Success);
    EXPECT_EQ(device->vodResume(0, id), Success);
    EXPECT_EQ(device->vodSeek(0, id, QDateTime::currentDateTime()), Success);
    EXPECT_EQ(device->vodSetSpeed(0, id, 2), Success);
    // Through the LAN service, which does not run here: refused, and
    // nothing on the connection.
    EXPECT_EQ(device->lanSetNetwork("00:11:22:33:44:55", WyvNetPara{}), DeviceError);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(fragments.isEmpty());
    EXPECT_EQ(id, 9u);
    // Not one connection was accepted, which is stronger than finding no command among the frames.
    EXPECT_EQ(camera.accepted(), 0);
    EXPECT_EQ(logCount("sdk not inited"), 0);
}

}  // namespace
