// New credentials for a device on the Tolvan transport, against the fake
// Tolvan camera over the real libtolvan: the connection's account is reset,
// then every stream's; a stream without a connection refuses and is logged,
// the others are done. libtolvan is process-wide: one camera per program.

#include <gtest/gtest.h>

#include <cstring>

#include "cameras/tolvancamerarig.h"
#include "fake_media/media_source.h"
#include "support/setupworkerharness.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"

namespace {

using ostrel_test::HubAnswer;

const QString kSn = QStringLiteral("SN-TOLVAN-CAM");

TEST(SetupWorkerTolvan, NewCredentialsResetTheConnectionThenEveryStream)
{
    meltra_test::TolvanCameraStream stream;
    stream.video = fake_media::makeH264Frames(5, stream.width, stream.height, 25);
    meltra_test::TolvanCameraRig rig(stream);
    ASSERT_FALSE(rig.facade().isNull()) << "the device did not log in to the camera";
    ASSERT_TRUE(rig.openLiveStream());  // channel 0's main stream; the sub-stream stays closed
    WyvDevSrchUserData record = rig.facade()->getUserData();
    std::strncpy(record.serialNo, kSn.toLatin1().constData(), sizeof record.serialNo - 1);
    record.netProtocolSet = 0x10;  // a camera offering the Tolvan transport only
    rig.facade()->setUserData(record);
    ASSERT_EQ(rig.facade()->getStreamProtocol(), TransTolvan);
    ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, rig.facade()));

    ScopedLogCapture log;
    {
        ostrel_test::SetupWorkerHarness harness;
        harness.send(CMD_RESET_CONN_PARAM, kSn, QStringLiteral("operator"), QStringLiteral("N3w-Secret"));
        ASSERT_TRUE(harness.drain());
        EXPECT_TRUE(harness.hub().of(HubAnswer::SendCommand).empty());  // no reconnect for this transport
        harness.stop();
    }
    IPCHelper::removeDevice(DEV_LIST_ADDED, kSn);
    EXPECT_EQ(rig.facade()->getUserName(), QStringLiteral("operator"));
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) reset connect param err")), 0);
    // The closed sub-stream refused once; the open main stream took the account.
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) reset stream param err ")), 1);
    EXPECT_FALSE(log->contains(QStringLiteral("N3w-Secret")));
}

}  // namespace
