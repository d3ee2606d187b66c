// The grid panel's alarm popups end to end: the fake Drevik camera over the
// real device library raises a motion alarm on one of two devices in the
// grid, and its end ends the popup.
// Alarms reach the panel through queued signals: ASan/UBSan only.
#include <chrono>

#include "cameras/drevikcamerarig.h"
#include "frmvideopanel_testing.h"

// As in the live cell's camera program: the video library now and then
// leaves the slot object of a view's blocking play-start connection behind
// when a view stops while its thread starts the stream.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:LiveVideoWidget::connectBaseSignalSlots\n";
}

namespace gridpanel_test {
namespace {

// libdrevik is process-wide: one camera for the whole program, set up after
// the panel's environment (which starts the video library) and gone before
// it ends.
class CameraRig : public ::testing::Environment
{
public:
    void SetUp() override { rig = std::make_unique<meltra_test::DrevikCameraRig>(meltra_test::DrevikCameraStream()); }
    void TearDown() override { rig.reset(); }

    static inline std::unique_ptr<meltra_test::DrevikCameraRig> rig;
};
::testing::Environment *const cameraRig = ::testing::AddGlobalTestEnvironment(new CameraRig);

// The camera's device in the device tables, as the client holds it.
QString addCamera()
{
    const QSharedPointer<WyvNetDevice> facade = CameraRig::rig->facade();
    if (facade.isNull()) {
        return QString();
    }
    WyvDevSrchUserData record = facade->getUserData();
    record.cmdProtocol = ProtoDrevik;
    facade->setUserData(record);
    const auto handle = QSharedPointer<WyvNetDevice>::create(facade->device());
    const QString sn = handle->serialNumber();
    IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, handle);
    IPCHelper::addDeviceToDb(handle);
    IPCHelper::setDeviceConnectStatus(sn, ConnectSucceed);
    return sn;
}

class CameraAlarm : public GridPanel
{
protected:
    void SetUp() override
    {
        GridPanel::SetUp();
        setAlarmPopup(true);
        panel->alarmPopupTimer->setInterval(50);
    }
    void TearDown() override
    {
        GridPanel::TearDown();
        if (!camera.isEmpty()) {
            IPCHelper::removeAddedDevice(camera);
            IPCHelper::removeDeviceFromDb(camera);
            IPCHelper::setDeviceConnectStatus(camera, static_cast<WyvChannelStatus>(0));
        }
    }

    QString popped() const
    {
        const std::vector<int> shown = visiblePositions();
        return panel->isMaximized && shown.size() == 1 ? panel->at(shown.front())->serialNumber() : QString();
    }

    QString camera;
};

TEST_F(CameraAlarm, AMotionAlarmPopsTheCameraCellUpUntilItEnds)
{
    constexpr auto kLoaded = std::chrono::seconds(30);
    playing(QStringLiteral("SN-CAM-OTHER"), 0);
    camera = addCamera();
    ASSERT_FALSE(camera.isEmpty());
    panel->onStartPreviewDevice(camera, 1, 1);
    FrmVideoWidget *cell = panel->at(1);
    ASSERT_EQ(cell->serialNumber(), camera);
    ASSERT_TRUE(waitUntilPumping([&] { return cell->isRunning(); }, kLoaded));

    ASSERT_TRUE(CameraRig::rig->sendAlarm(0, "MotionDetect", 1));
    EXPECT_TRUE(waitUntilPumping([&] { return CellState::alarmTipShown(cell, 0); }, kLoaded));
    EXPECT_TRUE(waitUntilPumping([&] { return popped() == camera; }, kLoaded));
    EXPECT_EQ(cell->getStreamType(), WYV_STREAM_MAIN);
    EXPECT_EQ(panel->alarmCounts.value(camera), 1);

    ASSERT_TRUE(CameraRig::rig->sendAlarm(0, "MotionDetect", 0));
    EXPECT_TRUE(waitUntilPumping([&] { return !panel->alarmPopupTimer->isActive(); }, kLoaded));
    EXPECT_TRUE(panel->alarmCounts.isEmpty());
    EXPECT_FALSE(panel->isMaximized);
    EXPECT_EQ(visiblePositions(), range(0, 16));
    EXPECT_FALSE(CellState::alarmTipShown(cell, 0));
}

}  // namespace
}  // namespace gridpanel_test
