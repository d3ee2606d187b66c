// ctest-labels: tsan
// The Drevik device's configuration commands over the real libdrevik and the
// fake camera: the set family (command, channel and the builder's exact text
// at the camera), its gates, the device clock both ways and the heartbeat of
// the running session. No line may hold an account or SIP password.
#include <QDateTime>

#include <cjson/cJSON.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core_common/wyvmessagepara.h"
#include "core_common/wyvmessageparse.h"
#include "drevikdevicefixture.h"
#include "replytexts.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::CameraScript;
using lantest::bytesOf;
using lantest::builtText;
using lantest::drevikRecord;
using lantest::paddedObject;
using lantest::requestsOf;

constexpr uint32_t kGetDateTime = 0x10101004;
constexpr uint32_t kSetDateTime = 0x10121004;
constexpr uint32_t kSetOsd = 0x1012100A;

// Secrets the records carry; no captured line may hold them.
const char* const kAccountName = "fieldtech7";
const char* const kAccountPassword = "Acct-Secret-5521";
const char* const kSipPassword = "Sip-Secret-8832";

class DrevikConfig : public lantest::DrevikDeviceTest {};

WyvOSDPara osdRecord() {
    WyvOSDPara osd;
    osd.enable = 1;
    osd.timeTitleEnable = 1;
    osd.timePosition = 2;
    osd.dateFormat = 1;
    osd.timeFormat = 1;
    osd.showWeek = 1;
    osd.channelTitleEnable = 1;
    osd.channelTitlePosition = 3;
    // Not ASCII, so that the UTF-8 and the older form differ.
    const QByteArray title = QString::fromUtf8("\xe5\x89\x8d\xe9\x97\xa8 Gate").toUtf8();
    std::memcpy(osd.channelTitleText, title.constData(), static_cast<size_t>(title.size()));
    return osd;
}

WyvAccountPara accountRecord() {
    WyvAccountPara account;
    std::strcpy(account.name, kAccountName);
    std::strcpy(account.password, kAccountPassword);
    account.lockDefault = 1;
    return account;
}

WyvGB28181Para sipRecord() {
    WyvGB28181Para sip;
    sip.enable = true;
    sip.sipLocalPort = 5060;
    sip.sipServerId = "34020000002000000001";
    sip.sipServerDomain = "3402000000";
    sip.sipServerAddr = "192.0.2.10";
    sip.sipServerPort = 5061;
    sip.sipUserName = "34020000001320000001";
    sip.sipUserId = "34020000001320000001";
    sip.sipUserPwd = kSipPassword;
    sip.transStream = 1;
    sip.registerExpires = 3600;
    sip.registerInterval = 60;
    sip.heartbeatInterval = 30;
    sip.heartbeatTimeout = 3;
    sip.videoChn1Id = "34020000001320000002";
    return sip;
}

// One member of the set family: how to call it, what the camera must see,
// and the line of a refusal.
struct SetCase {
    const char* name;
    uint32_t command;
    const char* refusedLine;
    std::function<WyvRetError(DrevikDeviceImpl&)> call;
    std::function<int(char*, int)> build;  // the text the camera must receive
};

std::vector<SetCase> setFamily() {
    using P = WyvMessageParse;
    static const WyvVideoPara video{3, 5, 1, 1};
    static const WyvVideoQualityHigh quality{1, 1, 15, 2048};
    static const WyvAudioPara audio{1, 70, 80, 0};
    static const WyvOSDPara osd = osdRecord();
    static const WyvQwtPara qwt{1, 2, 1};
    static const WyvLampPara lamp{2, 1, 0, 0, 1};
    static const WyvImagePara image{1, 0, 1, 0};
    static const WyvAccountPara account = accountRecord();
    static const WyvSystemPara system{1, 20, "IPC-X1", 0};
    static const WyvSystemMaintenance maintain{1, 3, 4, 30, 1};
    static const WyvGB28181Para sip = sipRecord();
    return {
        {"video encoder", 0x10121008, "127.0.0.1 --> set video err 140",
         [](DrevikDeviceImpl& d) { return d.setVideoEncoder(video); },
         [](char* o, int c) { return P::buildVideoEncoder(video, o, c); }},
        {"video quality", 0x10121008, "127.0.0.1 --> set video quality err 140",
         [](DrevikDeviceImpl& d) { return d.setVideoQualityHigh(quality); },
         [](char* o, int c) { return P::buildVideoQualityHigh(quality, o, c); }},
        {"audio", 0x10121006, "127.0.0.1 --> set audio err 140",
         [](DrevikDeviceImpl& d) { return d.setAudioEncoder(audio); },
         [](char* o, int c) { return P::buildAudio(audio, o, c); }},
        {"osd", kSetOsd, "127.0.0.1 --> set video osd err 140",
         [](DrevikDeviceImpl& d) { return d.setVideoOSD(osd); },
         [](char* o, int c) { return P::buildOSD(osd, true, o, c); }},
        {"qwt", 0x10121015, "127.0.0.1 --> set qwt err 140", [](DrevikDeviceImpl& d) { return d.setQWT(qwt); },
         [](char* o, int c) { return P::buildQWT(qwt, o, c); }},
        {"lamp", 0x1012101D, "127.0.0.1 --> set lamp err 140", [](DrevikDeviceImpl& d) { return d.setLamp(lamp); },
         [](char* o, int c) { return P::buildLamp(lamp, o, c); }},
        {"video color", 0x10121009, "127.0.0.1 --> set video color err 140",
         [](DrevikDeviceImpl& d) { return d.setVideoColor(image); },
         [](char* o, int c) { return P::buildImage(image, o, c); }},
        {"default user", 0x10141004, "127.0.0.1 --> set default user err 140",
         [](DrevikDeviceImpl& d) { return d.setDefaultUser(account); },
         [](char* o, int c) { return P::buildDefaultUser(account, o, c); }},
        {"system", 0x10121000, "127.0.0.1 --> set system info err 140",
         [](DrevikDeviceImpl& d) { return d.setSystem(system); },
         [](char* o, int c) { return P::buildSystem(system, o, c); }},
        {"maintenance", 0x10121005, "127.0.0.1 --> set auto maintain err 140",
         [](DrevikDeviceImpl& d) { return d.setSystemMaintenance(maintain); },
         [](char* o, int c) { return P::buildSystemMaintenance(maintain, o, c); }},
        {"gb28181", 0x1012101E, "127.0.0.1 --> set gb28181 err 140",
         [](DrevikDeviceImpl& d) { return d.setGB28181(sip); },
         [](char* o, int c) { return P::buildGB28181(sip, o, c); }},
    };
}

fake_drevik::Bytes expectedText(const std::function<int(char*, int)>& build) {
    std::vector<char> text(DrevikDeviceImpl::kMessageSize, 0);
    const int length = build(text.data(), DrevikDeviceImpl::kMessageSize);
    EXPECT_GT(length, 1) << "the test's record must build";
    return builtText(text.data(), length);
}

bool noSecretLogged(const QStringList& lines) {
    for (const QString& line : lines)
        if (line.contains(kAccountName) || line.contains(kAccountPassword) || line.contains(kSipPassword))
            return false;
    return true;
}

TEST_F(DrevikConfig, SetFamilySendsTheBuiltTextAndMapsTheAnswer) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    for (const SetCase& c : setFamily()) {
        SCOPED_TRACE(c.name);
        const fake_drevik::Bytes expected = expectedText(c.build);
        ASSERT_EQ(expected.back(), 0) << "the length counts the terminator";

        const size_t before = requestsOf(camera, c.command).size();
        EXPECT_EQ(c.call(*device), Success);
        auto sent = requestsOf(camera, c.command);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().channel, 0);
        EXPECT_EQ(sent.back().head.length, expected.size());
        EXPECT_EQ(sent.back().payload, expected);

        camera.script([&](CameraScript& s) { s.replies[c.command].result = 140; });
        EXPECT_EQ(c.call(*device), DeviceError);
        EXPECT_EQ(logCount(c.refusedLine), 1);
        camera.script([&](CameraScript& s) { s.replies.erase(c.command); });
    }
    EXPECT_TRUE(noSecretLogged(logMessages()));
    EXPECT_TRUE(passwordNeverLogged());
}

// Gates come before the builder: a record that cannot be built still
// answers 3 or 13, and nothing reaches the camera.
TEST_F(DrevikConfig, SetFamilyGatesComeBeforeTheBuilder) {
    Camera camera;
    auto device = makeDevice(camera);
    WyvGB28181Para tooLong = sipRecord();
    tooLong.sipServerId = QString(5000, QLatin1Char('4'));
    WyvOSDPara badPosition = osdRecord();
    badPosition.timePosition = 9;

    for (const SetCase& c : setFamily()) EXPECT_EQ(c.call(*device), NotConnected) << c.name;
    EXPECT_EQ(device->setGB28181(tooLong), NotConnected);
    EXPECT_EQ(device->setVideoOSD(badPosition), NotConnected);
    EXPECT_EQ(logCount(QString::asprintf("127.0.0.1 --> handle=%p, status=0", static_cast<void*>(nullptr))), 13);
    EXPECT_EQ(logCount(" err "), 0) << "no builder ran";

    stopFrontEnd();
    for (const SetCase& c : setFamily()) EXPECT_EQ(c.call(*device), NotInited) << c.name;
    EXPECT_EQ(logCount("sdk not inited"), 11);
    EXPECT_TRUE(camera.requests().empty());
    EXPECT_TRUE(camera.operations().empty());
}

TEST_F(DrevikConfig, TextsThatCannotBeBuiltAnswerNineAndSendNothing) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    WyvGB28181Para tooLong = sipRecord();
    tooLong.sipServerId = QString(5000, QLatin1Char('4'));
    WyvOSDPara badPosition = osdRecord();
    badPosition.timePosition = 9;
    EXPECT_EQ(device->setGB28181(tooLong), BuildFailed);
    EXPECT_EQ(logCount("build gb28181 err -1"), 1);
    EXPECT_EQ(device->setVideoOSD(badPosition), BuildFailed);
    EXPECT_EQ(logCount("build osd err -1"), 1);
    EXPECT_TRUE(camera.requests().empty());
    EXPECT_TRUE(noSecretLogged(logMessages()));
}

TEST_F(DrevikConfig, OsdTextFollowsTheFirmware) {
    const WyvOSDPara osd = osdRecord();
    struct Case {
        const char* firmware;
        bool utf8;
    } const cases[] = {{"V1.09.44", false}, {"V1.09.45", true}, {"V1.12.55", true}, {"not a version", false}};
    std::vector<fake_drevik::Bytes> forms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        Camera camera;
        auto device = connectedDevice(camera, 1, 2, drevikRecord(0x20002, c.firmware));
        ASSERT_TRUE(device);
        ASSERT_EQ(device->setVideoOSD(osd), Success);
        const auto sent = requestsOf(camera, kSetOsd);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].payload,
                  expectedText([&](char* o, int n) { return WyvMessageParse::buildOSD(osd, c.utf8, o, n); }));
        forms.push_back(sent[0].payload);
        unregister(device);
    }
    EXPECT_NE(forms[0], forms[1]) << "the two forms of the title";
}

// The clock goes out as it is at the call: UTC with milliseconds, and the
// local time of the zone in force.
TEST_F(DrevikConfig, SyncSendsTheHostClockOfTheMoment) {
    // A zone five and a half hours east of UTC, without summer time.
    ASSERT_EQ(setenv("TZ", "LST-5:30", 1), 0);
    tzset();
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->syncDeviceTime(), Success);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto sent = requestsOf(camera, kSetDateTime);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, 0);
    ASSERT_FALSE(sent[0].payload.empty());
    EXPECT_EQ(sent[0].payload.back(), 0);

    cJSON* json = cJSON_Parse(reinterpret_cast<const char*>(sent[0].payload.data()));
    ASSERT_NE(json, nullptr);
    auto text = [&](const char* key) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(json, key);
        return cJSON_IsString(item) ? QString::fromLatin1(item->valuestring) : QString();
    };
    QDateTime utcMs = QDateTime::fromString(text("UTCDateTimeMS"), "yyyy-MM-dd HH:mm:ss.zzz");
    utcMs.setTimeSpec(Qt::UTC);
    ASSERT_TRUE(utcMs.isValid()) << text("UTCDateTimeMS").toStdString();
    EXPECT_LE(std::llabs(utcMs.msecsTo(now)), 2000);
    QDateTime utc = QDateTime::fromString(text("UTCDateTime"), "yyyy-MM-dd HH:mm:ss");
    utc.setTimeSpec(Qt::UTC);
    ASSERT_TRUE(utc.isValid());
    EXPECT_EQ(text("DateTime"), utc.addSecs(5 * 3600 + 30 * 60).toString("yyyy-MM-dd HH:mm:ss"));
    cJSON_Delete(json);

    camera.script([](CameraScript& s) { s.replies[kSetDateTime].result = 140; });
    EXPECT_EQ(device->syncDeviceTime(), DeviceError);
    EXPECT_EQ(logCount("127.0.0.1 --> set datetime err 140"), 1);
    unsetenv("TZ");
    tzset();
}

TEST_F(DrevikConfig, DeviceTimeIsReadWithinTheReplyOrRefused) {
    const QDateTime sentinel(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    const QDateTime instant(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
    const std::string ms = "\"UTCDateTimeMS\":\"2024-05-06 07:08:09.123\"";
    struct Case {
        const char* name;
        fake_drevik::Bytes reply;
        WyvRetError result;
        QDateTime time;  // what the caller holds afterwards
    } const cases[] = {
        {"with milliseconds", bytesOf("{" + ms + ",\"UTCDateTime\":\"2020-01-01 00:00:00\"}"), Success, instant},
        {"seconds only", bytesOf("{\"UTCDateTime\":\"2024-05-06 07:08:09\"}"), Success,
         QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)},
        {"local time only", bytesOf("{\"DateTime\":\"2024-05-06 07:08:09\"}"), VersionUnsupported, sentinel},
        {"not json", bytesOf("UTCDateTimeMS 2024-05-06"), VersionUnsupported, sentinel},
        {"empty", {}, VersionUnsupported, sentinel},
        {"wrong type", bytesOf("{\"UTCDateTimeMS\":20240506}"), VersionUnsupported, sentinel},
        {"unreadable clock", bytesOf("{\"UTCDateTimeMS\":\"2024-13-45 99:00:00.000\"}"), VersionUnsupported,
         sentinel},
        {"array", bytesOf("[\"2024-05-06 07:08:09.123\"]"), VersionUnsupported, sentinel},
        {"fills the buffer", paddedObject(ms, DrevikDeviceImpl::kMessageSize), Success, instant},
        {"cut by the buffer", paddedObject(ms, DrevikDeviceImpl::kMessageSize + 900), VersionUnsupported, sentinel},
    };
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.script([&](CameraScript& s) { s.replies[kGetDateTime].payload = c.reply; });
        QDateTime time = sentinel;
        EXPECT_EQ(device->getDeviceTime(time), c.result);
        EXPECT_EQ(time, c.time);
        EXPECT_EQ(time.timeSpec(), Qt::UTC);
    }
    EXPECT_EQ(requestsOf(camera, kGetDateTime).size(), std::size(cases));
    EXPECT_EQ(requestsOf(camera, kGetDateTime)[0].channel, 0);

    camera.script([](CameraScript& s) {
        s.replies[kGetDateTime].result = 140;
        s.replies[kGetDateTime].payload = bytesOf("{\"UTCDateTime\":\"2024-05-06 07:08:09\"}");
    });
    QDateTime time = sentinel;
    EXPECT_EQ(device->getDeviceTime(time), DeviceError) << "a refusal is never parsed";
    EXPECT_EQ(time, sentinel);
    EXPECT_EQ(logCount("127.0.0.1 --> get datetime err 140"), 1);
}

// No answer in time (114) leaves the buffer zeroed: a refusal, not a reply.
TEST_F(DrevikConfig, DeviceTimeWithoutAnswerIsARefusal) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    camera.script([](CameraScript& s) { s.replies[kGetDateTime].answer = false; });
    const QDateTime sentinel(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    QDateTime time = sentinel;
    EXPECT_EQ(device->getDeviceTime(time), DeviceError);
    EXPECT_EQ(time, sentinel);
    EXPECT_EQ(logCount("127.0.0.1 --> get datetime err 114"), 1);
}

TEST_F(DrevikConfig, HeartbeatOfTheRunningSession) {
    Camera camera;
    // Older firmware beats every 5 s; the change must show as 2 s.
    auto device = connectedDevice(camera, 1, 2, drevikRecord(0x20002, "V1.12.54"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->setHeartbeatParam(0, 3), DeviceError);
    EXPECT_EQ(device->setHeartbeatParam(2, 0), DeviceError);
    EXPECT_EQ(logCount("127.0.0.1 --> set heartbeat err 111"), 2);

    ASSERT_EQ(device->setHeartbeatParam(2, 3), Success);
    const size_t before = camera.handshakeTimes().size();
    ASSERT_TRUE(camera.waitFor([&](const Camera& c) { return c.handshakeTimes().size() >= before + 4; }, 20000));
    const auto beats = camera.handshakeTimes();
    // From the first beat after the change on, the gaps are the new ones.
    for (size_t i = before + 1; i + 1 < beats.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(beats[i + 1] - beats[i]);
        EXPECT_GT(gap.count(), 1500) << "gap " << i;
        EXPECT_LT(gap.count(), 3500) << "gap " << i;
    }
}

TEST_F(DrevikConfig, ClockAndHeartbeatGates) {
    Camera camera;
    auto device = makeDevice(camera);
    QDateTime time;
    EXPECT_EQ(device->getDeviceTime(time), NotConnected);
    EXPECT_EQ(device->syncDeviceTime(), NotConnected);
    EXPECT_EQ(device->setHeartbeatParam(2, 3), NotConnected);
    EXPECT_EQ(logCount(" err "), 0) << "no builder ran";
    stopFrontEnd();
    EXPECT_EQ(device->getDeviceTime(time), NotInited);
    EXPECT_EQ(device->syncDeviceTime(), NotInited);
    EXPECT_EQ(device->setHeartbeatParam(2, 3), NotInited);
    EXPECT_EQ(logCount("sdk not inited"), 3);
    EXPECT_TRUE(camera.operations().empty());
}

}  // namespace
