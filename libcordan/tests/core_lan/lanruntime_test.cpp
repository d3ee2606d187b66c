// Runtimes of the LAN side over the real libdrevik and fake cameras: two
// runtimes in one process, each with its own registry; the front end's
// release with devices still open; a second init after a release.
#include <QString>

#include <cstring>
#include <string>

#include "core_lan/deviceregistry.h"
#include "drevikdevicefixture.h"

namespace {

using fake_drevik::Camera;
using lantest::drevikRecord;
using lantest::keyOf;
using lantest::waitUntil;

WyvDevSrchUserData recordOfSerial(const char* serial) {
    WyvDevSrchUserData r = drevikRecord();
    std::memset(r.serialNo, 0, sizeof r.serialNo);
    std::strncpy(r.serialNo, serial, sizeof r.serialNo - 1);
    return r;
}

class LanRuntime : public lantest::DrevikDeviceTest {
protected:
    // A device of `runtime` for `camera`, registered there.
    QSharedPointer<DrevikDeviceImpl> deviceOf(lantest::LanTestRuntime& runtime, const Camera& camera) {
        QSharedPointer<DrevikDeviceImpl> device(new DrevikDeviceImpl(1, 2, runtime.lan()));
        device->setParam(QStringLiteral("127.0.0.1"), camera.port());
        device->setUserName(QString::fromUtf8(lantest::kUser));
        device->setPassword(QString::fromUtf8(lantest::kPassword));
        device->setUserData(recordOfSerial("DK-SECOND"));
        runtime.registerDevice(device);
        return device;
    }

    // Where the line holding `needle` was logged; -1 when it was not.
    int lineOf(const QString& needle) const {
        const QStringList lines = logMessages();
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(needle)) return i;
        return -1;
    }
};

TEST_F(LanRuntime, TwoRuntimesEachReachTheirCameraAndStopApart) {
    lantest::LanTestRuntime second;
    ASSERT_EQ(second.start(options_), Success);
    Camera firstCamera;
    Camera secondCamera;
    auto mine = connectedDevice(firstCamera);
    ASSERT_TRUE(mine);
    auto theirs = deviceOf(second, secondCamera);
    ASSERT_EQ(theirs->connect(3, 20), Success);
    EXPECT_EQ(theirs->getConnectStatus(), ConnectSucceed);
    EXPECT_TRUE(firstCamera.loggedIn());
    EXPECT_TRUE(secondCamera.loggedIn());

    // Each registry holds its own device only.
    EXPECT_EQ(lan().runtime().registry().deviceCount(), 1);
    EXPECT_EQ(second.runtime().registry().deviceCount(), 1);
    EXPECT_TRUE(sdk().findDevice(keyOf(theirs.data())).isNull());
    EXPECT_TRUE(second.sdk().findDevice(keyOf(mine.data())).isNull());
    EXPECT_EQ(second.sdk().findDevice(keyOf(theirs.data())), theirs);

    // The second runtime's end leaves the first one's device and registry
    // as they were, and its library still serves the first runtime.
    theirs->disconnect();
    second.unregisterDevice(theirs.data());
    theirs.reset();
    second.stop();
    EXPECT_FALSE(second.sdk().isInited());
    EXPECT_TRUE(sdk().isInited());
    EXPECT_EQ(lan().runtime().registry().deviceCount(), 1);
    EXPECT_EQ(sdk().findDevice(keyOf(mine.data())), mine);
    EXPECT_EQ(mine->getConnectStatus(), ConnectSucceed);
    Camera another;
    EXPECT_TRUE(connectedDevice(another)) << "libdrevik still runs for the first runtime";
}

// The LAN devices end side by side (so cameras that are gone do not add up
// their waits): each is closed with its line, in no set order.
TEST_F(LanRuntime, ReleaseClosesEveryOpenDeviceWithItsLine) {
    Camera cameras[3];
    const char* const serials[3] = {"DK-OPEN-1", "DK-OPEN-2", "DK-OPEN-3"};
    std::vector<QSharedPointer<DrevikDeviceImpl>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(connectedDevice(cameras[i], 1, 2, recordOfSerial(serials[i])));
        ASSERT_TRUE(open.back());
    }
    lan().release();
    EXPECT_FALSE(sdk().isInited());
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(lineOf(QString("disconnect [%1:127.0.0.1]").arg(serials[i])), 0)
            << serials[i] << " was closed with its line";
        EXPECT_EQ(open[static_cast<size_t>(i)]->getHandle(), nullptr);
    }
    EXPECT_EQ(logCount("disconnect ["), 3);
    EXPECT_EQ(lan().runtime().registry().deviceCount(), 3) << "the registry stays";
}

TEST_F(LanRuntime, ASecondInitAfterReleaseConnectsAgain) {
    Camera camera;
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    lan().release();
    EXPECT_EQ(device->connect(3, 20), NotInited);
    ASSERT_EQ(lan().start(options_), Success);
    EXPECT_TRUE(sdk().isInited());
    // The same device object, to a camera of its own (the fake serves one
    // session).
    Camera again;
    device->setParam(QStringLiteral("127.0.0.1"), again.port());
    ASSERT_EQ(device->connect(3, 20), Success);
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed);
    EXPECT_NE(device->getHandle(), nullptr);
    EXPECT_TRUE(again.loggedIn());
}

}  // namespace
