// The setup worker against the fake Drevik camera over the real libdrevik:
// device commands arrive as the camera's requests in order, look-ups that
// fail send nothing, and a firmware image made under the run's key is
// uploaded, burned and followed by the reboot or refused by the camera.
// libdrevik is process-wide: one camera for every case of the program.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <memory>

#include "cameras/drevikcamerarig.h"
#include "ipc/devptzpara.h"
#include "support/devicefilegen.h"
#include "support/setupworkerharness.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"

namespace {

using ostrel_test::HubAnswer;
using Requests = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kPtzBase = 0x101A1000;
constexpr uint32_t kReboot = 0x10181000;
constexpr uint32_t kSimpleReset = 0x10181001;
constexpr uint32_t kFullReset = 0x10181002;
constexpr uint32_t kSetDateTime = 0x10121004;
constexpr uint32_t kUpgradeRequest = 0x101E1000;
const QString kSn = QStringLiteral("SN-DREVIK-CAM");

class SetupWorkerCamera : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { rig = new meltra_test::DrevikCameraRig(meltra_test::DrevikCameraStream{}); }
    static void TearDownTestSuite()
    {
        delete rig;
        rig = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(rig->facade().isNull()) << "the device did not log in to the camera";
        WyvDevSrchUserData record = rig->facade()->getUserData();
        std::strncpy(record.serialNo, kSn.toLatin1().constData(), sizeof record.serialNo - 1);
        std::strncpy(record.deviceModel2, "IPC-M1", sizeof record.deviceModel2 - 1);
        rig->facade()->setUserData(record);
        ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, rig->facade()));
        before = rig->requests().size();
    }

    void TearDown() override
    {
        harness.stop();
        IPCHelper::removeDevice(DEV_LIST_ADDED, kSn);
    }

    // The requests since the case began.
    Requests newRequests() const
    {
        const Requests all = rig->requests();
        return Requests(all.begin() + std::ptrdiff_t(before), all.end());
    }

    QString imageFile(const QByteArray &model, bool valid = true)
    {
        devicefiles::FirmwareLayout layout;
        layout.model = model;
        layout.wrongCrc = !valid;
        const QString path = dir.filePath(QStringLiteral("fw.bin"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(devicefiles::makeFirmware(layout, devicefiles::plainData(20000, 11), rig->deviceFileKey()));
        return path;
    }

    bool doneFor(const QString &sn, bool *ok)
    {
        for (const HubAnswer &a : harness.hub().of(HubAnswer::UpgradeDone)) {
            if (a.sn == sn) {
                *ok = a.ok;
                return true;
            }
        }
        return false;
    }

    static meltra_test::DrevikCameraRig *rig;
    size_t before = 0;
    QTemporaryDir dir;
    ScopedLogCapture log{{QStringLiteral("main")}};
    ostrel_test::SetupWorkerHarness harness;
};
meltra_test::DrevikCameraRig *SetupWorkerCamera::rig = nullptr;

TEST_F(SetupWorkerCamera, DeviceCommandsArriveAsTheMatchingRequestsInOrder)
{
    harness.send(CMD_PTZ_CONTROL, kSn, QVariant::fromValue(DevPtzPara{3, 128, 0}));
    harness.send(CMD_REBOOT, kSn);
    harness.send(CMD_FULL_RECOVERY, kSn);
    harness.send(CMD_SIMPLE_RECOVERY, kSn);
    harness.send(CMD_SYNC_TIME, kSn);
    harness.send(CMD_PTZ_CONTROL, kSn, QVariant(QStringLiteral("not a record")));  // a stop
    ASSERT_TRUE(harness.drain());
    const Requests got = newRequests();
    const std::vector<uint32_t> expected = {kPtzBase + 3, kReboot, kFullReset, kSimpleReset, kSetDateTime, kPtzBase};
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].first, expected[i]) << i;
    }
    EXPECT_EQ(got[0].second, 128u);  // the speed
    EXPECT_EQ(log->count(QStringLiteral("err ")), 0);
}

TEST_F(SetupWorkerCamera, AnUnknownSerialSendsNothing)
{
    for (SetupCommand cmd : {CMD_PTZ_CONTROL, CMD_SYNC_TIME, CMD_REBOOT, CMD_SIMPLE_RECOVERY, CMD_FULL_RECOVERY}) {
        harness.send(cmd, QStringLiteral("SN-ELSEWHERE"), QVariant::fromValue(DevPtzPara{3, 128, 0}));
    }
    ASSERT_TRUE(harness.drain());
    EXPECT_TRUE(newRequests().empty());
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) SN-ELSEWHERE not find")), 5);
}

TEST_F(SetupWorkerCamera, NewCredentialsOfAConnectedDeviceAreOnlyStored)
{
    const QString user = rig->facade()->getUserName();
    const QString password = rig->facade()->getPassword();
    harness.send(CMD_RESET_CONN_PARAM, kSn, QStringLiteral("operator"), QStringLiteral("N3w-Secret"));
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(rig->facade()->getUserName(), QStringLiteral("operator"));
    EXPECT_TRUE(harness.hub().of(HubAnswer::SendCommand).empty());  // logged in: nothing to connect
    EXPECT_TRUE(newRequests().empty());
    rig->facade()->setUserName(user);
    rig->facade()->setPassword(password);
}

TEST_F(SetupWorkerCamera, ALocalImageIsUploadedBurnedAndFollowedByTheReboot)
{
    rig->receiveTransfers();
    harness.send(CMD_LOCAL_UPGRADE_FILE, QStringList{kSn}, 0, imageFile("IPC-M1"));
    bool ok = false;
    ASSERT_TRUE(harness.until([&] { return doneFor(kSn, &ok); }));
    EXPECT_TRUE(ok);
    const QStringList lines = harness.hub().linesOf(kSn);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("FirmUpRequest"));
    EXPECT_EQ(lines.last(), QStringLiteral("BurnFinish"));
    for (const HubAnswer &a : harness.hub().of(HubAnswer::CmdResult)) {
        EXPECT_EQ(a.level, 0) << a.text.toStdString();
    }
    EXPECT_FALSE(rig->transferredData().isEmpty());
    // The reboot reached the camera after the transfer, before the answer.
    const Requests got = newRequests();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().first, kReboot);
    EXPECT_EQ(got.front().first, kUpgradeRequest);
    EXPECT_TRUE(harness.until([&] { return harness.worker().runningUpgrades() == 0; }));
}

TEST_F(SetupWorkerCamera, ACameraRefusingTheUpgradeFailsIt)
{
    rig->receiveTransfers(kUpgradeRequest, 150);
    harness.send(CMD_LOCAL_UPGRADE_FILE, QStringList{kSn}, 1, imageFile("IPC-M1"));
    bool ok = true;
    ASSERT_TRUE(harness.until([&] { return doneFor(kSn, &ok); }));
    EXPECT_FALSE(ok);
    bool refusedLine = false;
    for (const HubAnswer &a : harness.hub().of(HubAnswer::CmdResult)) {
        if (a.text == QStringLiteral("FirmUpRequestFail")) {
            refusedLine = true;
            EXPECT_EQ(a.level, 2);
        }
    }
    EXPECT_TRUE(refusedLine);
    for (const auto &r : newRequests()) {
        EXPECT_NE(r.first, kFullReset);  // no recovery after a failed upgrade
    }
}

}  // namespace

