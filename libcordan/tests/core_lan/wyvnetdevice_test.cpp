// The device facade: the device kind each protocol makes, the answers of the
// operations another kind has, the argument order of the reordered
// forwards, the registries, copies sharing one registration, and frames of
// the fake Drevik and Tolvan cameras read through it.
// The LAN test support builds without Qt's keywords (a fake has a member
// named like one); the ONVIF, monitor and cloud headers use two of them.
#define signals Q_SIGNALS
// Both macros have to stand before the first include, because the headers need them already
// defined when they are read.
#define slots Q_SLOTS
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "core_base/wyvavpacket.h"
#include "core_base/wyvdevicekindops.h"
#include "core_facade/wyvnetdevice.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/tolvandeviceimpl.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "fake_media/media_source.h"
#include "onvif/onvifdeviceimpl.h"
#include "scripted_device/scripteddevice.h"
#include "tolvandevicefixture.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::CameraScript;
using fake_tolvan::FakeTolvanCamera;
using fake_tolvan::MediaHeader;
using lantest::QueuedFrame;
using lantest::waitUntil;

// The address of the device, not of the facade, so all copies of one facade give the same key.
// Tests that look a device up after its facade is gone take the key beforehand.
quintptr keyOf(const WyvNetDevice& facade) { return reinterpret_cast<quintptr>(facade.device().data()); }

// Asks the process-wide instance, so it suits facades built without a runtime of their own; the
// tests that pass a runtime ask the fixture's sdk() instead.
bool registered(const WyvNetDevice& facade) {
    return !WyvLanNetSdkImpl::instance()->findDevice(keyOf(facade)).isNull();
}

// Reads one packet through the facade; false on any result but 0 with a packet.
bool readThrough(WyvNetDevice& facade, int channel, int stream, QueuedFrame& out) {
    AVPacket* packet = nullptr;
    // Success alone is not enough: a read that succeeds without a packet also counts as a failure
    // here.
    if (facade.readLiveFrame(channel, stream, packet, 3000) != Success || !packet) return false;
    return lantest::unpackFrame(packet, out);
}

// A test device that records the reordered slots and answers the stream
// connection operations through their interface.
class RecordingDevice : public ScriptedDevice, public WyvStreamConnectionOps {
public:
    RecordingDevice() : ScriptedDevice(1, 2) {}
    // Both vectors hold the last call in the order of the device's slots, channel first, which
    // differs from the order in which the facade takes its arguments.
    std::vector<int> ptz;
    std::vector<int> reset;

    WyvRetError ptzControl(int channel, WyvPtzCommand command, int param1, int param2) override {
        ptz = {channel, static_cast<int>(command), param1, param2};
        return Success;
    }
    WyvRetError resetDevice(int channel, int mode) override {
        reset = {channel, mode};
        return Success;
    }
    WyvRetError openStream(int, int, int) override { return Success; }
    void closeStream(int, int) override {}
    // These fixed answers differ on purpose from what the facade gives for a device without this
    // interface: StreamClosed against ConnectSucceed, true against false, Success against
    // NotSupported. A test can thus tell whether the device was really asked.
    WyvChannelStatus getStreamStatus(int, int) override { return StreamClosed; }
    bool isStreamOpenable(int, int) override { return true; }
    WyvRetError resetConnectParam() override { return Success; }
    WyvRetError resetStreamParam(int, int) override { return Success; }
    WyvRetError setMediaDataTimeout(int, int, int) override { return Success; }
};

// QCoreApplication keeps references to argc and argv for as long as it lives, hence the statics.
// The object is never deleted and stays until the process ends; later calls find it and do
// nothing.
void ensureApp() {
    static int argc = 1;
    static char name[] = "wyvnetdevice_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

TEST(WyvNetDeviceKinds, ProtocolChoosesTheDevice) {
    ensureApp();
    struct Case {
        int protocol;
        // Each row has exactly one true flag, so the checks below also prove that the device is
        // none of the other kinds. Both 2 and 7 give the ONVIF device.
        bool drevik, tolvan, onvif, cloud;
    } const cases[] = {{1, true, false, false, false},
                       {0, false, true, false, false},
                       {3, false, false, false, true},
                       {2, false, false, true, false},
                       {7, false, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        WyvNetDevice facade(static_cast<WyvLanP2PCmdProto>(c.protocol), 1, 2);
        ASSERT_TRUE(facade.device());
        // The facade reports the number it was given: 7 stays 7, although the device is the same
        // kind as for 2.
        EXPECT_EQ(facade.getCmdProtocol(), c.protocol);
        EXPECT_EQ(dynamic_cast<DrevikDeviceImpl*>(facade.device().data()) != nullptr, c.drevik);
        EXPECT_EQ(dynamic_cast<TolvanDeviceImpl*>(facade.device().data()) != nullptr, c.tolvan);
        EXPECT_EQ(dynamic_cast<OnvifDeviceImpl*>(facade.device().data()) != nullptr, c.onvif);
        EXPECT_EQ(dynamic_cast<QorvDeviceImpl*>(facade.device().data()) != nullptr, c.cloud);
        EXPECT_TRUE(registered(facade)) << "every kind joins the LAN registry";
    }
    // Without arguments the facade is a Drevik one.
    WyvNetDevice byDefault;
    EXPECT_EQ(byDefault.getCmdProtocol(), ProtoDrevik);
    EXPECT_TRUE(dynamic_cast<DrevikDeviceImpl*>(byDefault.device().data()));
}

TEST(WyvNetDeviceKinds, OtherKindsAnswerWithoutACall) {
    ensureApp();
    // The Drevik device has no separate stream connections. Operations with an error code answer
    // NotSupported, but the status reads ConnectSucceed, so a caller that polls for an open stream
    // does not wait forever.
    WyvNetDevice drevik(ProtoDrevik, 1, 2);
    EXPECT_EQ(drevik.openStream(0, 0, 3000), NotSupported);
    EXPECT_EQ(drevik.getStreamStatus(0, 0), ConnectSucceed);
    EXPECT_FALSE(drevik.isStreamOpenable(0, 0));
    EXPECT_EQ(drevik.resetConnectParam(), NotSupported);
    EXPECT_EQ(drevik.resetStreamParam(0, 0), NotSupported);
    EXPECT_EQ(drevik.setMediaDataTimeout(0, 0, 10), NotSupported);
    // Returns nothing, so the check is only that the call does no harm.
    drevik.closeStream(0, 0);

    // The Tolvan device lacks another group: system info, the alarm callback and the recording
    // downloads.
    WyvNetDevice tolvan(ProtoTolvan, 1, 2);
    WyvDevSrchUserData info;
    unsigned id = 0;
    VodSdp sdp;
    AVPacket* packet = nullptr;
    EXPECT_EQ(tolvan.getSystemInfo(0, info), NotSupported);
    EXPECT_EQ(tolvan.registerAlarmCallback(0, {}), NotSupported);
    EXPECT_EQ(tolvan.vodDownloadStart(0, VodDownloadPara{}, id), NotSupported);
    EXPECT_EQ(tolvan.vodDownloadStop(0, 1), NotSupported);
    EXPECT_EQ(tolvan.vodGetDownloadSdp(0, sdp), NotSupported);
    EXPECT_EQ(tolvan.vodReadDLFrame(0, packet, 10), NotSupported);
    EXPECT_EQ(tolvan.vodWakeReadDLFrameWait(0), NotSupported);

    for (WyvNetDevice* lan : {&drevik, &tolvan}) {
        // An exception among these answers: both LAN kinds return Failed here, not NotSupported,
        // and callers that compare codes see the difference.
        EXPECT_EQ(lan->setVideoQos(0, 1), Failed) << "1, not 5";
        QorvDeviceParam fill;
        // The did is filled in to show that a LAN device drops cloud parameters: the read that
        // follows returns an empty record, not "D-1".
        fill.did = QStringLiteral("D-1");
        lan->setParam(fill);
        const QorvDeviceParam zero = lan->getParam();
        EXPECT_TRUE(zero.did.isEmpty() && zero.name.isEmpty() && zero.modelCode.isEmpty());
        EXPECT_EQ(zero.onoffLine, 0);
        EXPECT_EQ(zero.netQuality, 0);
        EXPECT_EQ(zero.lastOnlineMs, 0u);
        EXPECT_EQ(zero.foundTick, 0u);
    }
}

TEST(WyvNetDeviceForwards, ReorderedArgumentsReachTheirSlots) {
    QSharedPointer<RecordingDevice> device(new RecordingDevice);
    // This constructor wraps a device that already exists and, unlike the one that takes a
    // protocol, does not register it.
    WyvNetDevice facade(device.staticCast<DeviceAbstract>());
    EXPECT_FALSE(registered(facade)) << "a ready device is registered by its maker";
    // The facade takes the channel last, the device takes it first: (PtzUp, 5, 0, 2) has to arrive
    // as 2, PtzUp, 5, 0. The values differ from each other so that any swap shows.
    EXPECT_EQ(facade.ptzControl(PtzUp, 5, 0, 2), Success);
    EXPECT_EQ(device->ptz, (std::vector<int>{2, PtzUp, 5, 0}));
    // Here mode 1 comes before channel 0, and the device has to see channel 0, then mode 1.
    EXPECT_EQ(facade.resetDevice(1, 0), Success);
    EXPECT_EQ(device->reset, (std::vector<int>{0, 1}));
    // A test device answers the Tolvan operations through their interface.
    EXPECT_EQ(facade.getStreamStatus(0, 0), StreamClosed);
    EXPECT_TRUE(facade.isStreamOpenable(0, 0));
    EXPECT_EQ(facade.openStream(0, 0, 100), Success);
    WyvDevSrchUserData info;
    EXPECT_EQ(facade.getSystemInfo(0, info), NotSupported) << "not a recording-download device";
}

TEST(WyvNetDeviceForwards, MissingDeviceIsGuarded) {
    // The braces matter: with parentheses this line would declare a function. The facade holds a
    // null device, and each call below has to return a neutral answer instead of going through the
    // pointer.
    WyvNetDevice empty{QSharedPointer<DeviceAbstract>()};
    EXPECT_FALSE(empty.isProtocolSetChanged(5));
    empty.setParam(QStringLiteral("10.0.0.1"), 80);
    EXPECT_EQ(empty.getStreamStatus(0, 0), ConnectSucceed);
    EXPECT_EQ(empty.getParam().onoffLine, 0);
}

TEST(WyvNetDeviceForwards, UserNameRefusalReachesTheCaller) {
    ensureApp();
    struct Row {
        const char* what;
        QString name;
        bool accepted;
    } const rows[] = {
        {"plain", QStringLiteral("admin"), true},
        {"empty", QString(), true},
        {"a colon inside", QStringLiteral("ad:min"), false},
        {"a colon only", QStringLiteral(":"), false},
    };
    for (int protocol : {ProtoDrevik, ProtoTolvan, ProtoOnvif}) {
        WyvNetDevice facade(static_cast<WyvLanP2PCmdProto>(protocol), 1, 2);
        // Stores a known name first, so the rows start from a value that none of them uses.
        ASSERT_TRUE(facade.setUserName(QStringLiteral("before")));
        for (const Row& row : rows) {
            SCOPED_TRACE(QStringLiteral("%1, protocol %2").arg(row.what).arg(protocol).toStdString());
            // The name left by the row before, so the order of the rows counts. After "admin" and
            // the empty name are accepted, both names with a colon are refused and the stored name
            // has to stay empty.
            const QString kept = facade.getUserName();
            EXPECT_EQ(facade.setUserName(row.name), row.accepted);
            EXPECT_EQ(facade.getUserName(), row.accepted ? row.name : kept);
        }
    }
    WyvNetDevice empty{QSharedPointer<DeviceAbstract>()};
    // With no device there is nowhere to keep the name, so even a valid one is reported as
    // refused.
    EXPECT_FALSE(empty.setUserName(QStringLiteral("admin"))) << "nothing stored it";
}

TEST(WyvNetDeviceRegistry, CopiesShareOneRegistration) {
    ensureApp();
    // The facades are held by unique_ptr so that the test can end each copy at a chosen point.
    auto first = std::make_unique<WyvNetDevice>(ProtoDrevik, 1, 2);
    const quintptr key = keyOf(*first);
    auto second = std::make_unique<WyvNetDevice>(*first);
    // Starts with a Tolvan device of its own. The assignment has to do two things: give up that
    // registration, as no other copy holds it, and join the one of the Drevik device.
    auto assigned = std::make_unique<WyvNetDevice>(ProtoTolvan, 1, 2);
    const quintptr tolvanKey = keyOf(*assigned);
    *assigned = *second;
    EXPECT_TRUE(WyvLanNetSdkImpl::instance()->findDevice(tolvanKey).isNull()) << "replaced: its last copy went";
    EXPECT_EQ(assigned->getCmdProtocol(), ProtoDrevik);
    EXPECT_EQ(keyOf(*assigned), key);

    // The facade that made the registration goes first, which shows that the entry belongs to all
    // copies and not to its maker.
    first.reset();
    EXPECT_FALSE(WyvLanNetSdkImpl::instance()->findDevice(key).isNull()) << "copies remain";
    second.reset();
    EXPECT_FALSE(WyvLanNetSdkImpl::instance()->findDevice(key).isNull());
    assigned.reset();
    EXPECT_TRUE(WyvLanNetSdkImpl::instance()->findDevice(key).isNull()) << "the last copy unregisters";
}

TEST(WyvNetDeviceRegistry, CloudDevicesJoinTheCloudRegistry) {
    ensureApp();
    auto facade = std::make_unique<WyvNetDevice>(ProtoQorv, 1, 2);
    QorvDeviceParam param;
    param.did = QStringLiteral("cloud-did-1");
    param.onoffLine = 2;
    // The cloud registry is searched by did, so the device can be found there once its parameters
    // are set.
    facade->setParam(param);
    EXPECT_EQ(facade->getParam().did, param.did);
    EXPECT_EQ(facade->getParam().onoffLine, 2);
    const auto found = QorvNetSDK::Instance()->getQorvDevice(param.did);
    EXPECT_EQ(found.data(), facade->device().data());
    auto copy = std::make_unique<WyvNetDevice>(*facade);
    // As in the LAN registry, the entry outlives the first facade and goes with the last copy.
    facade.reset();
    EXPECT_FALSE(QorvNetSDK::Instance()->getQorvDevice(param.did).isNull());
    copy.reset();
    EXPECT_TRUE(QorvNetSDK::Instance()->getQorvDevice(param.did).isNull());
}

class WyvNetDeviceDrevik : public lantest::DrevikDeviceTest {};

TEST_F(WyvNetDeviceDrevik, FramesKeepArrivingWhileACopyRemains) {
    Camera camera;
    // The camera repeats a short clip at 50 frames a second, so new frames keep coming for the
    // reads after the drop. The width 160 is what field16 is compared with.
    camera.script([](CameraScript& s) {
        s.live_default.fps = 50;
        s.live_default.width = 160;
        s.live_default.height = 120;
        s.live_default.video =
            std::make_shared<const std::vector<fake_media::Bytes>>(fake_media::makeH264Frames(10, 160, 120, 5));
    });
    // The fixture's runtime is passed in, so the device joins the registry that sdk() returns
    // below.
    auto facade = std::make_unique<WyvNetDevice>(ProtoDrevik, 1, 2, lan().runtime());
    facade->setParam(QStringLiteral("127.0.0.1"), camera.port());
    facade->setUserName(QString::fromUtf8(lantest::kUser));
    facade->setPassword(QString::fromUtf8(lantest::kPassword));
    facade->setUserData(lantest::drevikRecord());
    ASSERT_EQ(facade->connect(3, 20), Success);
    ASSERT_EQ(facade->getConnectStatus(), ConnectSucceed);
    // Connecting does not start the media; the stream has to be switched on before the first read.
    ASSERT_EQ(facade->enableMediaTransmit(0, 0, true), Success);
    QueuedFrame frame;
    ASSERT_TRUE(readThrough(*facade, 0, 0, frame));
    EXPECT_EQ(frame.field16, 160);

    auto copy = std::make_unique<WyvNetDevice>(*facade);
    // Taken while the facade still lives; later it serves only as a number to look up.
    const quintptr key = keyOf(*facade);
    facade.reset();
    // Frames read after the drop were queued after it: the queue is emptied
    // first.
    AVPacket* packet = nullptr;
    while (copy->readLiveFrame(0, 0, packet, 0) == Success && packet) wyvav_packet_free(&packet);
    // Three frames in a row have to come from the live session, since the loop above has freed
    // what was queued.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(readThrough(*copy, 0, 0, frame)) << i;
    EXPECT_EQ(copy->getConnectStatus(), ConnectSucceed);

    copy->disconnect();
    copy.reset();
    EXPECT_TRUE(sdk().findDevice(key).isNull());
    // A callback for it now finds nothing and says so.
    sdk().drevik_connect_status_callback(nullptr, 1, reinterpret_cast<void*>(key));
    // The key is now the address of a device that is gone. The callback may only look it up, and
    // its line carries the status 1 that was passed in.
    EXPECT_EQ(logCount(QString::asprintf("userdata=%p (1) not exist", reinterpret_cast<void*>(key))), 1);
}

class WyvNetDeviceTolvan : public lantest::TolvanDeviceTest {};

TEST_F(WyvNetDeviceTolvan, FramesReachTheReader) {
    FakeTolvanCamera& camera = makeCamera();
    WyvNetDevice facade(ProtoTolvan, 1, 2, lan().runtime());
    facade.setParam(QString::fromStdString(camera.address()), camera.port());
    facade.setUserName(QString::fromUtf8(lantest::kTolvanUser));
    facade.setPassword(QString::fromUtf8(lantest::kTolvanPassword));
    facade.setUserData(lantest::tolvanRecord());
    ASSERT_EQ(facade.connect(3, 20), Success);
    // Success from connect is not taken as being connected: the status is polled until it says so.
    ASSERT_TRUE(waitUntil([&] { return facade.getConnectStatus() == ConnectSucceed; }, 30000));
    ASSERT_EQ(facade.openStream(0, 0, 3000), Success);
    // Waits for the open stream and also for a media mask of 0. That fixes the starting point, so
    // the change to 3 below is caused by enabling the transmission.
    ASSERT_TRUE(waitUntil(
        [&] { return facade.getStreamStatus(0, 0) == ConnectSucceed && camera.mediaMaskOfChannel(0) == 0; }, 30000));
    ASSERT_EQ(facade.enableMediaTransmit(0, 0, true), Success);
    // The camera has to have seen the request before the test sends its one frame, as a frame sent
    // too early might never reach the reader.
    ASSERT_TRUE(waitUntil([&] { return camera.mediaMaskOfChannel(0) == 3; }, 30000));
    const std::vector<fake_media::Bytes> video = fake_media::makeH264Frames(2, 320, 240, 1);
    ASSERT_FALSE(video.empty());
    MediaHeader h;
    // The 320 put into v[1] is the value that comes back as field16.
    h.v[1] = 320;
    h.v[2] = 240;
    h.timestamp = 40000;
    // Only this frame is sent, so the reader has to get exactly these bytes; nothing later could
    // make up for a lost one.
    camera.sendVideoTo(0, video[0], h);
    QueuedFrame frame;
    ASSERT_TRUE(readThrough(facade, 0, 0, frame));
    EXPECT_EQ(frame.bytes, video[0]);
    EXPECT_EQ(frame.field16, 320);
    // The stream is closed before the connection that carries it.
    facade.closeStream(0, 0);
    facade.disconnect();
}

}  // namespace
