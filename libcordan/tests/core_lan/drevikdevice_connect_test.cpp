// The Drevik device's connection over the real libdrevik and the fake
// camera: the gates of connect in their order, the login record, the
// heartbeat it asks for, the end of a session (lost, or let go by the
// client), released sessions handed to other devices, and the system
// information reply.
#include <QString>

#include <cstring>
#include <string>

#include "drevikdevicefixture.h"

namespace {

using fake_drevik::Answer;
using fake_drevik::Camera;
using fake_drevik::CameraScript;
using lantest::Clock;
using lantest::drevikRecord;
using lantest::waitUntil;

// A search record with one field changed.
WyvDevSrchUserData recordWith(void (*change)(WyvDevSrchUserData&)) {
    WyvDevSrchUserData r = drevikRecord();
    change(r);
    return r;
}

class DrevikConnect : public lantest::DrevikDeviceTest {};

TEST_F(DrevikConnect, SuccessStoresTheSessionAndLogsIn) {
    Camera camera;
    auto device = makeDevice(camera);
    EXPECT_TRUE(device->isConnectable());
    ASSERT_EQ(device->connect(3, 20), Success);
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed);
    EXPECT_NE(device->getHandle(), nullptr);
    EXPECT_FALSE(device->isConnectable());
    EXPECT_TRUE(camera.loggedIn());
    EXPECT_EQ(camera.version(), 2);
    EXPECT_EQ(camera.loginUser(), lantest::kUser);
    EXPECT_EQ(camera.loginPassword(), lantest::kPassword);
    bool asClient = false;  // the front end starts the library in role 5
    for (const std::string& text : camera.controlTexts())
        if (text.find("\"operation\":\"login\"") != std::string::npos) asClient = text.find("\"roletype\":5}") != std::string::npos;
    EXPECT_TRUE(asClient);
    EXPECT_EQ(logCount("connect [DK0000000001:127.0.0.1]"), 1);
    EXPECT_EQ(logCount("connect 127.0.0.1 succuess!"), 1);
    EXPECT_TRUE(passwordNeverLogged());
}

// The gates before any datagram: front end, transport bit, state, version.
TEST_F(DrevikConnect, GatesAnswerBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        WyvDevSrchUserData record;
        WyvChannelStatus before;
        WyvRetError result;
        WyvChannelStatus after;
        bool connectableAfter;
    } const cases[] = {
        {"no Drevik transport", recordWith([](WyvDevSrchUserData& r) { r.netProtocolSet = 0x37; }), ConnectSucceed,
         Failed, StreamInvalid, true},
        {"connected", drevikRecord(), ConnectSucceed, AlreadyDone, ConnectSucceed, false},
        {"connecting", drevikRecord(), StreamOpening, AlreadyDone, StreamOpening, false},
        {"version above the library's", drevikRecord(0x20003), Connecting, VersionUnsupported, StreamInvalid, true},
        {"major version above the library's", drevikRecord(0x30000), Connecting, VersionUnsupported, StreamInvalid,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        auto device = makeDevice(camera, 1, 2, c.record);
        device->setConnectStatus(c.before);
        EXPECT_EQ(device->connect(3, 20), c.result);
        EXPECT_EQ(device->getConnectStatus(), c.after);
        EXPECT_EQ(device->isConnectable(), c.connectableAfter);
        EXPECT_EQ(device->getHandle(), nullptr);
        EXPECT_TRUE(camera.operations().empty()) << "nothing reached the camera";
    }
    EXPECT_EQ(logCount("--> invalid net proto 55"), 1);
    EXPECT_EQ(logCount("--> state (1) does not require connect"), 1);
    EXPECT_EQ(logCount("--> state (16) does not require connect"), 1);
    EXPECT_EQ(logCount("--> not support version: 0x20003"), 1);
}

TEST_F(DrevikConnect, VersionOneOfTheDefaultRecordIsAccepted) {
    Camera camera;
    auto device = makeDevice(camera, 1, 2, drevikRecord(0x10001));
    ASSERT_EQ(device->connect(3, 20), Success);
    EXPECT_EQ(camera.version(), 1);
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed);
}

TEST_F(DrevikConnect, RefusedLoginsMapTheLibraryCode) {
    struct Case {
        const char* name;
        int loginCode;
        WyvChannelStatus status;
    } const cases[] = {
        {"account refused", -4, AuthFail},
        {"connection limit", -2, ExceedConnLimit},
        {"device upgrading", -5, DeviceUpgrading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.script([&](CameraScript& s) { s.login.code = c.loginCode; });
        auto device = makeDevice(camera);
        EXPECT_EQ(device->connect(3, 20), Failed);
        EXPECT_EQ(device->getConnectStatus(), c.status);
        EXPECT_EQ(device->getHandle(), nullptr);
        EXPECT_TRUE(device->isConnectable());
    }
    EXPECT_EQ(logCount("connect 127.0.0.1 err 120"), 1);
}

// Longer than the login field: the library refuses it (109) rather than
// logging in with a cut password.
TEST_F(DrevikConnect, AccountTextsThatDoNotFitAreRefusedNotCut) {
    const std::string tooLong(32, 'p');
    for (bool user : {false, true}) {
        SCOPED_TRACE(user ? "user name" : "password");
        Camera camera;
        auto device = makeDevice(camera);
        if (user)
            device->setUserName(QString::fromStdString(tooLong));
        else
            device->setPassword(QString::fromStdString(tooLong));
        EXPECT_EQ(device->connect(3, 20), Failed);
        EXPECT_EQ(device->getConnectStatus(), UnknownStatus);
        EXPECT_TRUE(camera.operations().empty());
    }
    EXPECT_EQ(logCount("connect 127.0.0.1 err 109"), 2);
    EXPECT_EQ(logCount(QString::fromStdString(tooLong)), 0);
}

TEST_F(DrevikConnect, TimeoutZeroWaitsTheLibraryDefault) {
    Camera camera;
    camera.setSilent(true);
    // Older firmware beats every 5 s: the heartbeat does not end the wait first.
    auto device = makeDevice(camera, 1, 2, drevikRecord(0x20002, "V1.12.54"));
    const auto start = Clock::now();
    EXPECT_EQ(device->connect(0, 20), Failed);
    const auto spent = Clock::now() - start;
    EXPECT_GE(spent, std::chrono::milliseconds(4800)) << "the login time-out of 5 s (the wait ends at 5.5 s)";
    EXPECT_LE(spent, std::chrono::milliseconds(7500));
    EXPECT_EQ(device->getConnectStatus(), ConnectTimeout);
    EXPECT_EQ(logCount("connect 127.0.0.1 err 114"), 1);
}

// The heartbeat the login asks for: the front end's from 1.12.55 on, the old
// firmware's own before (and when the version text does not parse).
TEST_F(DrevikConnect, HeartbeatFollowsTheFirmwareVersion) {
    struct Case {
        const char* firmware;
        int interval;
        int count;
    } const cases[] = {
        {"V1.12.55", options_.heartbeatInterval, options_.heartbeatTimeoutCount},
        {"V2.0.0", options_.heartbeatInterval, options_.heartbeatTimeoutCount},
        {"V1.12.54", 5, 4},
        {"firmware x", 5, 4},
        {"", 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        Camera camera;
        auto device = makeDevice(camera, 1, 2, drevikRecord(0x20002, c.firmware));
        ASSERT_EQ(device->connect(3, 20), Success);
        const std::string expected = "\"heartbeat_timeinterval\":" + std::to_string(c.interval) +
                                     ", \"heartbeat_timeoutcounts\":" + std::to_string(c.count);
        bool asked = false;
        for (const std::string& text : camera.controlTexts())
            if (text.find("\"operation\":\"login\"") != std::string::npos) asked = text.find(expected) != std::string::npos;
        EXPECT_TRUE(asked) << expected;
        device->disconnect();
    }
}

// The slow case: the camera sees the heartbeat the login asked for.
TEST_F(DrevikConnect, OldFirmwareBeatsEveryFiveSeconds) {
    Camera oldCamera;
    Camera newCamera;
    auto oldDevice = makeDevice(oldCamera, 1, 2, drevikRecord(0x20002, "V1.12.54"));
    auto newDevice = makeDevice(newCamera, 1, 2, drevikRecord(0x20002, "V1.12.55"));
    ASSERT_EQ(oldDevice->connect(3, 20), Success);
    ASSERT_EQ(newDevice->connect(3, 20), Success);
    ASSERT_TRUE(oldCamera.waitFor([](const Camera& c) { return c.handshakeTimes().size() >= 2; }, 14000));
    const auto old = oldCamera.handshakeTimes();
    EXPECT_GT(old[1] - old[0], std::chrono::milliseconds(4500));
    EXPECT_LT(old[1] - old[0], std::chrono::milliseconds(7000));
    const auto fresh = newCamera.handshakeTimes();
    ASSERT_GE(fresh.size(), 3u) << "the front end's 2 s";
    EXPECT_LT(fresh[2] - fresh[1], std::chrono::milliseconds(3500));
}

// A camera gone silent: one report of the loss, the device let go of the
// session and switched its streams off; commands find no session.
TEST_F(DrevikConnect, LostSessionIsReportedOnceAndLetGo) {
    Camera camera;
    auto device = connectedDevice(camera, 1, 2);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->enableMediaTransmit(0, 0, true), Success);
    ASSERT_EQ(device->enableMediaTransmit(0, 1, true), Success);
    camera.setSilent(true);
    ASSERT_TRUE(waitUntil([&] { return device->getHandle() == nullptr; }, 15000));
    EXPECT_EQ(device->getConnectStatus(), AbnormalDisconnect);
    // A later report through the library's session reports: the end of
    // another device's session, let go once the loss was seen.
    // On an address of its own, so its lines tell apart.
    Camera other("127.0.0.2");
    auto marker = makeDevice(other);
    marker->setParam(QStringLiteral("127.0.0.2"), other.port());
    ASSERT_EQ(marker->connect(3, 20), Success);
    const QString markerEnd = QString::asprintf("con relt [%p", marker->getHandle());
    marker->disconnect();
    ASSERT_TRUE(waitUntil([&] { return logCount(markerEnd) == 1; }));
    EXPECT_EQ(logCount("notify 127.0.0.1 connect state("), 1);
    EXPECT_EQ(logCount("notify 127.0.0.1 connect state(9) change"), 1);
    EXPECT_FALSE(device->getStreamEnabled(0));
    EXPECT_FALSE(device->getStreamEnabled(1));
    EXPECT_TRUE(device->isConnectable());
    EXPECT_EQ(device->requestVideoIFrame(0, 0), NotConnected);
    EXPECT_EQ(device->startTalk(0), NotConnected);
    EXPECT_EQ(device->enableMediaTransmit(0, 0, true), NotConnected);
    EXPECT_FALSE(device->getStreamEnabled(0)) << "no flag changed";
    WyvDevSrchUserData info;
    EXPECT_EQ(device->getSystemInfo(0, info), NotConnected);
}

TEST_F(DrevikConnect, DisconnectLetsGoAndTheLaterReportIsStale) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->enableMediaTransmit(0, 0, true), Success);
    void* const session = device->getHandle();
    device->disconnect();
    EXPECT_EQ(device->getConnectStatus(), StreamClosed);
    EXPECT_EQ(device->getHandle(), nullptr);
    EXPECT_FALSE(device->getStreamEnabled(0));
    EXPECT_EQ(logCount("disconnect [DK0000000001:127.0.0.1]"), 1);
    ASSERT_TRUE(camera.waitFor([](const Camera& c) { return !c.loggedIn(); }));
    const QString stale = QString::asprintf("con relt [%p : 127.0.0.1] [status: 7]", session);
    ASSERT_TRUE(waitUntil([&] { return logCount(stale) == 1; }));
    EXPECT_EQ(device->getConnectStatus(), StreamClosed);
    EXPECT_EQ(device->enableMediaTransmit(0, 0, true), NotConnected);
    // Connectable again, over a new session (the fake serves one session).
    EXPECT_TRUE(device->isConnectable());
    Camera again;
    device->setParam(QStringLiteral("127.0.0.1"), again.port());
    ASSERT_EQ(device->connect(3, 20), Success);
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed);
    EXPECT_EQ(device->enableMediaTransmit(0, 0, true), Success) << "the streams start over";
}

TEST_F(DrevikConnect, AReportForAnotherSessionOnlyLogs) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    void* const session = device->getHandle();
    int other = 0;
    device->onConnectResult(&other, AbnormalDisconnect);
    EXPECT_EQ(logCount(QString::asprintf("con relt [%p : 127.0.0.1] [status: 9]", static_cast<void*>(&other))), 1);
    EXPECT_EQ(device->getHandle(), session);
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed);
}

// libdrevik hands a released session to the next connect: the device that
// lost it must never reach the device that now has it.
TEST_F(DrevikConnect, ReleasedSessionsNeverCarryTheOldDevicesRequests) {
    // Back in the library's pool once its end was reported.
    auto release = [&](DrevikDeviceImpl& device) {
        const QString stale = QString::asprintf("con relt [%p", device.getHandle());
        const int before = logCount(stale);
        device.disconnect();
        return waitUntil([&] { return logCount(stale) > before; });
    };
    for (bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "after a loss" : "after disconnect");
        Camera first;
        Camera second;
        auto a = connectedDevice(first);
        ASSERT_TRUE(a);
        void* const released = a->getHandle();
        if (lost) {
            first.setSilent(true);
            ASSERT_TRUE(waitUntil([&] { return a->getHandle() == nullptr; }, 15000));
        } else {
            ASSERT_TRUE(release(*a));
        }
        auto b = connectedDevice(second);
        ASSERT_TRUE(b);
        // The library hands the record out again, under a handle of its own.
        EXPECT_NE(b->getHandle(), released) << "a reused record keeps its old handle";
        EXPECT_EQ(a->enableMediaTransmit(0, 0, true), NotConnected);
        EXPECT_EQ(a->enableMediaTransmit(0, 0, false), NotConnected);
        EXPECT_EQ(a->requestVideoIFrame(0, 0), NotConnected);
        EXPECT_EQ(a->startTalk(0), NotConnected);
        char audio[4] = {1, 2, 3, 4};
        EXPECT_EQ(a->sendTalkData(0, audio, 4), NotConnected);
        EXPECT_EQ(a->ptzControl(0, PtzUp, 128, 0), NotConnected);
        a->disconnect();
        // A request of the record's new owner, after the old one's last
        // call: what the second camera got before it came from the old one.
        ASSERT_EQ(b->requestVideoIFrame(0, 0), Success);
        ASSERT_TRUE(second.waitFor([](const Camera& c) { return !c.requests().empty(); }));
        const auto requests = second.requests();
        EXPECT_EQ(requests.size(), 1u) << "the second camera got the first device's requests";
        EXPECT_EQ(requests.front().head.command, 0x11001003u) << "the marker is the first request it got";
        EXPECT_TRUE(second.loggedIn());
        EXPECT_EQ(b->getConnectStatus(), ConnectSucceed);
        ASSERT_TRUE(release(*b));
    }
}

TEST_F(DrevikConnect, SystemInfoNeedsTheSecondModel) {
    const std::string reply =
        "{\"DeviceType\":\"IPC\",\"SerialNo\":\"SN-42\",\"CloudID\":\"C1\",\"DeviceModel\":\"M1\","
        "\"DeviceModel2\":\"M2\",\"DeviceName\":\"N\",\"DHCP\":0,\"Address\":\"127.0.0.1\",\"Submask\":\"255.0.0.0\","
        "\"GateWay\":\"127.0.0.254\",\"DNS\":\"127.0.0.254\",\"MAC\":\"00:11:22:33:44:55\","
        "\"SoftwareVersion\":\"V1.12.60\"}";
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    camera.script([&](CameraScript& s) { s.replies[0x10101000].payload.assign(reply.begin(), reply.end()); });
    WyvDevSrchUserData info;
    ASSERT_EQ(device->getSystemInfo(2, info), Success);
    EXPECT_STREQ(info.deviceModel2, "M2");
    EXPECT_STREQ(info.serialNo, "SN-42");
    EXPECT_STREQ(info.softwareVersion, "V1.12.60");
    const auto asked = lantest::requestsOf(camera, 0x10101000);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].channel, 2);

    // Without the second model: 15, the record as it was, no line.
    std::string older = reply;
    older.erase(older.find("\"DeviceModel2\":\"M2\","), std::strlen("\"DeviceModel2\":\"M2\","));
    camera.script([&](CameraScript& s) { s.replies[0x10101000].payload.assign(older.begin(), older.end()); });
    const int linesBefore = logMessages().size();
    WyvDevSrchUserData untouched;
    std::strcpy(untouched.serialNo, "kept");
    EXPECT_EQ(device->getSystemInfo(0, untouched), VersionUnsupported);
    EXPECT_STREQ(untouched.serialNo, "kept");
    EXPECT_EQ(logMessages().size(), linesBefore);

    // A refusal.
    camera.script([](CameraScript& s) { s.replies[0x10101000].result = 140; });
    EXPECT_EQ(device->getSystemInfo(0, untouched), DeviceError);
    EXPECT_EQ(logCount("127.0.0.1 --> get system info err 140"), 1);
}

// A reply that fills the whole buffer carries no terminator: it is searched
// and parsed within its length.
TEST_F(DrevikConnect, SystemInfoFillingTheBufferIsReadWithinIt) {
    std::string reply = "{\"DeviceType\":\"IPC\",\"DeviceModel2\":\"M2\",\"Pad\":\"";
    reply.append(DrevikDeviceImpl::kMessageSize + 100 - reply.size(), 'x');
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    camera.script([&](CameraScript& s) { s.replies[0x10101000].payload.assign(reply.begin(), reply.end()); });
    WyvDevSrchUserData info;
    std::strcpy(info.serialNo, "kept");
    EXPECT_EQ(device->getSystemInfo(0, info), Success) << "the text holds the key";
    EXPECT_STREQ(info.serialNo, "kept") << "cut JSON does not parse";

    std::string late(DrevikDeviceImpl::kMessageSize, ' ');
    late += "\"DeviceModel2\"";
    camera.script([&](CameraScript& s) { s.replies[0x10101000].payload.assign(late.begin(), late.end()); });
    EXPECT_EQ(device->getSystemInfo(0, info), VersionUnsupported) << "the key lies past the buffer";
}

TEST_F(DrevikConnect, NothingWorksBeforeTheFrontEndStarts) {
    Camera camera;
    auto device = makeDevice(camera);
    stopFrontEnd();
    EXPECT_EQ(device->connect(3, 20), NotInited);
    device->disconnect();
    EXPECT_EQ(device->enableMediaTransmit(0, 0, true), NotInited);
    EXPECT_EQ(device->requestVideoIFrame(0, 0), NotInited);
    EXPECT_EQ(device->startTalk(0), NotInited);
    EXPECT_EQ(device->ptzControl(0, PtzUp, 128, 0), NotInited);
    WyvDevSrchUserData info;
    EXPECT_EQ(device->getSystemInfo(0, info), NotInited);
    EXPECT_EQ(logCount("sdk not inited"), 7);
    EXPECT_TRUE(camera.operations().empty());
}

}  // namespace
