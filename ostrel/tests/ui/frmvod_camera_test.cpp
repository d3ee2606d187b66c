// The playback page end to end: the fake Drevik camera's storage card
// through the real device and the real command pool. The month marks and the
// day's bars arrive, and Play paints the recording's colour in the cell.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "cameras/drevikcamerarig.h"
#include "fake_media/media_source.h"
#include "frmvod_testing.h"
#include "ipc/ipcdaemonworker.h"
#include "meltra.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"
#include "vodcell_testing.h"

namespace {

using frmvod_test::OpenPage;
using ostrel::testsupport::waitUntilPumping;

constexpr std::chrono::seconds kLong(60);
const fake_media::Rgb kColour{40, 180, 60};

// The device library is process-wide: one camera for the whole program.
class CameraApp : public ::testing::Environment
{
public:
    // The rig is built after Meltra::init() and TearDown destroys it before Meltra::release(), so
    // the camera does not outlive the library it runs on. Keep the two methods mirror images.
    void SetUp() override
    {
        helpertest::ensureApp();
        Meltra::init();
        rig = std::make_unique<meltra_test::DrevikCameraRig>(meltra_test::DrevikCameraStream{});
    }
    void TearDown() override
    {
        rig.reset();
        Meltra::release();
    }

    static inline std::unique_ptr<meltra_test::DrevikCameraRig> rig;
};
::testing::Environment *const cameraApp = ::testing::AddGlobalTestEnvironment(new CameraApp);

std::vector<fake_media::Bytes> solidPictures(int count)
{
    fake_media::VideoSettings video;
    video.width = 320;
    video.height = 240;
    video.solid = kColour;
    return fake_media::makeVideoFrames(video, count);
}

// Video coding shifts colours a little, so each channel may be off by 16. For kColour green passes
// from 164 to 196, which a black or grey cell cannot meet together with red at 24 to 56.
bool near(const QColor &got, fake_media::Rgb want)
{
    return std::abs(got.red() - want.r) <= 16 && std::abs(got.green() - want.g) <= 16 &&
           std::abs(got.blue() - want.b) <= 16;
}

TEST(VodPageCamera, MarksBarsAndPlaybackFromTheCard)
{
    const QSharedPointer<WyvNetDevice> device = CameraApp::rig->facade();
    ASSERT_FALSE(device.isNull());
    WyvDevSrchUserData record = device->getUserData();
    // `record` is a copy held by the test, so these changes reach the device only through
    // setUserData() below.
    record.cmdProtocol = ProtoDrevik;
    ostrel_test::putText(record.address, QStringLiteral("127.0.0.1"));
    device->setUserData(record);
    const QString sn = device->serialNumber();
    ASSERT_FALSE(sn.isEmpty());
    ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, device));
    IPCHelper::setDeviceConnectStatus(sn, ConnectSucceed);
    IPCDaemonWorker *worker = IPCDaemonWorker::Instance();
    ASSERT_TRUE(worker->start());
    vodcell_test::Folders folders;

    // Twenty seconds at 10:00 yesterday.
    const QDate day = QDate::currentDate().addDays(-1);
    const qint64 begin = QDateTime(day, QTime(10, 0)).toSecsSinceEpoch();
    // 500 pictures over 20 seconds make 25 a second. Yesterday is used so that 10:00 has passed
    // whatever the hour of the run.
    CameraApp::rig->addRecording(0, begin, begin + 20, solidPictures(500));

    OpenPage page;
    page.resize(1187, 722);
    page.show();
    emit IPCEvent::Instance()->sig_addDevice(QStringLiteral("Default"), sn);
    ASSERT_NE(page.item(sn), nullptr);
    page.check(sn, true);

    std::mutex mutex;
    // -1 means no answer yet, which keeps an answer of 0 (no marked day) apart from silence. Day
    // 31 is bit 30, so a mask of real days is never negative.
    int days = -1;
    QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_vodQueryMonth, &page,
                     [&](QString, uint, int, int, int d) {
                         std::lock_guard<std::mutex> lock(mutex);
                         days = d;
                     },
                     Qt::QueuedConnection);
    page.ui->dateEdit->setDate(day);
    page.calendar->setCurrentPage(day.year(), day.month());
    // QCalendarWidget signals a page change only when the page really changes. Calling the handler
    // directly gets the month asked for even if the calendar already stood on it.
    page.onCalendarCurrentPageChanged(day.year(), day.month());
    ASSERT_TRUE(waitUntilPumping([&] { std::lock_guard<std::mutex> lock(mutex); return days >= 0; }, kLong));
    EXPECT_NE(days & (1 << (day.day() - 1)), 0) << "the day holding the recording is marked";

    page.calendar->setSelectedDate(day);
    page.onCalendarClicked();
    ASSERT_TRUE(waitUntilPumping([&] { return page.ui->timeBar->getBarsSize() > 0; }, kLong));
    EXPECT_EQ(page.ui->timeBar->getBarsSize(), 1u);
    // 10:00:20 is 36000 + 20 seconds into the day.
    EXPECT_EQ(page.lastBarEnd, 36020);
    EXPECT_TRUE(page.ui->widgetTool->isEnabled());
    EXPECT_TRUE(page.ui->dateEdit->isEnabled());

    // The cursor must stand before the last bar's end, here 36020, or Play refuses.
    page.ui->timeBar->setCursorValue(36000);
    page.ui->btnVodPlay->click();
    EXPECT_TRUE(waitUntilPumping(
        [&] {
            const QImage shot = page.vodVideo->grab().toImage();
            return near(shot.pixelColor(shot.width() / 2, shot.height() / 2), kColour);
        },
        kLong))
        << "the cell shows the recording";
    EXPECT_TRUE(page.playing);
    EXPECT_GE(CameraApp::rig->playbackStarts(), 1u);

    // The order matters: the cell stops first, then the pool finishes its commands, then the
    // worker stops, and the device leaves the hash last, when no command still needs it.
    page.stopAll();
    EXPECT_TRUE(waitUntilPumping([&] { return !page.vodVideo->isRunning(); }, kLong));
    worker->threadPool()->waitForDone();
    worker->stop();
    IPCHelper::removeAddedDevice(sn);
    vodcell_test::hideTip();
}

}  // namespace
