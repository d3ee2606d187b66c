// The live cell against the fake Drevik camera over the real device library,
// offscreen: main and sub-stream in two solid colours, and alarms flooding
// in while cells are bound, started, stopped, unbound and deleted.
// Alarms reach the cells through queued calls: ASan/UBSan only.
#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <QDate>
#include <QDateTime>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/appdata.h"
#include "app/appevent.h"
#include "cameras/drevikcamerarig.h"
#include "core_videobase/abstractvideothread.h"
#include "fake_media/mp4_check.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "fake_media/media_source.h"
#include "frmvideowidget_testing.h"
#include "ipc/diskspacemonitor.h"
#include "ipc/ipchelper.h"
#include "meltra.h"
#include "support/manualtimerclock.h"
#include "support/setupworkerharness.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"

// The video library leaves, now and then, the slot object of a view's
// blocking play-start connection when a view stops while its thread is
// starting the stream (32 bytes, seen only in the start and stop loop
// below). It is the library's; this program alone does not report it.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:LiveVideoWidget::connectBaseSignalSlots\n";
}

namespace {

using livecell_test::Command;
using livecell_test::HubRecorder;
using livecell_test::near;
using livecell_test::OpenCell;
using ostrel::testsupport::waitUntilPumping;

bool noLiveViews()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (qobject_cast<LiveVideoWidget *>(widget)) {
            return false;
        }
    }
    return true;
}

bool liveSetsGone()
{
    return noLiveViews() && DevLiveThrSetManager::Instance()->getDevLiveThrs().isEmpty();
}

const fake_media::Rgb kMainColour{200, 40, 40};
const fake_media::Rgb kSubColour{40, 60, 210};

meltra_test::DrevikCameraStream solidStream(fake_media::Rgb colour)
{
    meltra_test::DrevikCameraStream stream;
    fake_media::VideoSettings video;
    video.width = stream.width;
    video.height = stream.height;
    video.solid = colour;
    stream.video = fake_media::makeVideoFrames(video, 1500);
    stream.audio = fake_media::makeG711Frames(1500, 320, fake_media::G711Law::MuLaw);
    return stream;
}

// The device library is process-wide: one camera for the whole program.
class CameraApp : public ::testing::Environment
{
public:
    void SetUp() override
    {
        helpertest::ensureApp();
        Meltra::init();
        rig = std::make_unique<meltra_test::DrevikCameraRig>(solidStream(kMainColour),
                                                             std::map<int, meltra_test::DrevikCameraStream>{
                                                                 {1, solidStream(kSubColour)}});
    }
    void TearDown() override
    {
        // Views still waiting for their deferred delete would hold the
        // threads that Meltra::release waits for.
        waitUntilPumping(noLiveViews, std::chrono::seconds(30));
        rig.reset();
        Meltra::release();
    }

    static inline std::unique_ptr<meltra_test::DrevikCameraRig> rig;
};
::testing::Environment *const cameraApp = ::testing::AddGlobalTestEnvironment(new CameraApp);

// The camera's device as the client holds it: a handle of the Drevik command protocol.
QSharedPointer<WyvNetDevice> cameraDevice()
{
    const QSharedPointer<WyvNetDevice> facade = CameraApp::rig->facade();
    if (facade.isNull()) {
        return facade;
    }
    WyvDevSrchUserData record = facade->getUserData();
    record.cmdProtocol = ProtoDrevik;
    facade->setUserData(record);
    return QSharedPointer<WyvNetDevice>::create(facade->device());
}

QColor centreOf(QWidget &cell)
{
    const QImage shot = cell.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

TEST(LiveCellCamera, StartsAndPaintsTheChosenStream)
{
    const QSharedPointer<WyvNetDevice> device = cameraDevice();
    ASSERT_FALSE(device.isNull());
    const QString sn = device->serialNumber();
    OpenCell cell;
    cell.resize(322, 242);
    cell.show();
    ASSERT_TRUE(cell.bind(device));
    HubRecorder hub;
    ASSERT_TRUE(cell.start());
    EXPECT_NE(IPCHelper::getDeviceFlags(sn) & DEV_FLAG_PREVIEW, 0);
    EXPECT_EQ(hub.previewChanges, std::vector<QString>{sn});
    EXPECT_EQ(cell.getStreamType(), -1);
    EXPECT_FALSE(cell.previewVisible);
    ASSERT_TRUE(waitUntilPumping([&] { return cell.isRunning(); }, std::chrono::seconds(30)));

    cell.switchStream(WYV_STREAM_SUB, true);
    const std::vector<Command> keyFrame = {{CMD_REQUEST_I_FRAME, sn, 0, 1}};
    EXPECT_EQ(hub.commands, keyFrame);
    ASSERT_TRUE(waitUntilPumping([&] { return near(centreOf(cell), kSubColour); }, std::chrono::seconds(30)))
        << "centre " << centreOf(cell).name().toStdString();

    cell.switchStream(WYV_STREAM_SUB, true);
    EXPECT_EQ(hub.commands, keyFrame) << "the same stream again does nothing";

    cell.switchStream(WYV_STREAM_MAIN, false);
    EXPECT_FALSE(cell.previewVisible);
    EXPECT_FALSE(cell.isDigitalZoom());
    EXPECT_EQ(cell.getStreamType(), 1);

    cell.stop();
    EXPECT_EQ(IPCHelper::getDeviceFlags(sn), 0);
    cell.unbind();
}

TEST(LiveCellCamera, AlarmFloodWhileCellsComeAndGo)
{
    const QSharedPointer<WyvNetDevice> device = cameraDevice();
    ASSERT_FALSE(device.isNull());
    std::atomic<bool> flooding{true};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        for (int i = 0; flooding; ++i) {
            if (CameraApp::rig->sendAlarm(0, "MotionDetect", i % 2)) {
                ++sent;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the camera's pace
        }
    });

    HubRecorder hub;
    // Each of the three ways a cell goes, fifteen times over, under the flood.
    constexpr int kRounds = 45;
    int rounds = 0;
    while (rounds < kRounds) {
        // The video library may not yet have taken down the last round's
        // thread set; a start on a set being taken down is its own matter.
        ASSERT_TRUE(waitUntilPumping(liveSetsGone, std::chrono::seconds(30)));
        auto *cell = new OpenCell;
        cell->show();
        ASSERT_TRUE(cell->bind(device));
        ASSERT_TRUE(cell->start());
        const size_t before = hub.alarms.size();
        if (rounds == 0) {
            ASSERT_TRUE(waitUntilPumping([&] { return hub.alarms.size() > before; }, std::chrono::seconds(30)))
                << sent << " alarms sent";
        }
        QCoreApplication::processEvents();
        switch (rounds % 3) {
        case 0:  // as the panel does
            cell->stop();
            cell->unbind();
            QCoreApplication::processEvents();
            EXPECT_EQ(cell->alarmTipStates, (std::vector<char>{0, 0, 0, 0}));
            delete cell;
            break;
        case 1:  // deleted while started
            delete cell;
            break;
        default:  // unbound while started, deleted later
            cell->unbind();
            cell->deleteLater();
            break;
        }
        ++rounds;
    }
    flooding = false;
    flood.join();
    // Every view and thread set of the rounds is gone once the loop has run.
    EXPECT_TRUE(waitUntilPumping(liveSetsGone, std::chrono::seconds(30)));
    EXPECT_GT(sent.load(), 0);
    EXPECT_FALSE(hub.alarms.empty());
    for (const livecell_test::Alarm &alarm : hub.alarms) {
        EXPECT_EQ(alarm.sn, device->serialNumber());
        EXPECT_EQ(alarm.index, 0);
    }
}

QStringList filesIn(const QString &folder, const QString &pattern)
{
    QStringList files;
    QDirIterator it(folder, {pattern}, QDir::Files);
    while (it.hasNext()) {
        files.append(it.next());
    }
    return files;
}

int manualSplitOf(const QSharedPointer<WyvNetDevice> &device, int stream)
{
    const PtrDevLiveThrSet set = DevLiveThrSetManager::Instance()->getVideoThreadSet(device);
    if (set.isNull() || int(set->getChannelThreads().size()) <= stream) {
        return -2;
    }
    return set->getChannelThreads().at(stream)->getSaveInterval(AbstractVideoThread::MANUAL_RECORD);
}

// The client's disk-space monitor, started on a clock of the test's.
struct StartedMonitor {
    StartedMonitor()
    {
        DiskSpaceMonitor::Instance()->setClock(&clock);
        DiskSpaceMonitor::Instance()->start();
        QMetaObject::invokeMethod(DiskSpaceMonitor::Instance(), [] {}, Qt::BlockingQueuedConnection);
    }
    ~StartedMonitor()
    {
        DiskSpaceMonitor::Instance()->stop();
        DiskSpaceMonitor::Instance()->setClock(nullptr);
    }
    ManualTimerClock clock;
};

// Recording and a snapshot from the menu on a running cell, into folders
// named after the camera's address.
TEST(LiveCellCamera, RecordsAndSnapsFromTheMenu)
{
    ASSERT_TRUE(waitUntilPumping(liveSetsGone, std::chrono::seconds(30)));
    const QSharedPointer<WyvNetDevice> device = cameraDevice();
    ASSERT_FALSE(device.isNull());
    const QString sn = device->serialNumber();
    QTemporaryDir records;
    QTemporaryDir snapshots;
    ASSERT_TRUE(records.isValid() && snapshots.isValid());
    SystemConfig config = AppData::systemConfig();
    config.path.RecordPath = records.path();
    config.path.SnapshotPath = snapshots.path();
    config.time.SaveInterval = 15;
    AppData::setSystemConfig(config);

    OpenCell cell;
    cell.resize(322, 242);
    cell.show();
    ASSERT_TRUE(cell.bind(device));
    ASSERT_TRUE(cell.start());
    ASSERT_TRUE(waitUntilPumping([&] { return cell.isRunning(); }, std::chrono::seconds(30)));
    cell.switchStream(WYV_STREAM_MAIN, true);
    HubRecorder hub;
    StartedMonitor monitor;
    DiskSpaceMonitor *const disk = DiskSpaceMonitor::Instance();
    const int checksBefore = disk->checksRun();
    const int queriesBefore = disk->freeSpaceQueries();

    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_RECORD), 0);
    EXPECT_NE(IPCHelper::getDeviceFlags(sn) & DEV_FLAG_RECORD, 0);
    EXPECT_EQ(cell.opTipStates.at(0), 1);
    EXPECT_EQ(hub.of(CMD_REQUEST_I_FRAME), (std::vector<Command>{{CMD_REQUEST_I_FRAME, sn, 0, 0}}));
    EXPECT_EQ(manualSplitOf(device, 0), 900);
    monitor.clock.advance(DiskSpaceMonitor::DetectDelayMs - 1);
    EXPECT_EQ(disk->checksRun(), checksBefore);
    monitor.clock.advance(1);
    EXPECT_EQ(disk->checksRun(), checksBefore + 1) << "the start asks the monitor for a check a second later";
    EXPECT_EQ(disk->freeSpaceQueries(), queriesBefore + 1) << "a manual recording is measured";
    emit AppEvent::Instance()->sig_recordIntervalChanged(1);
    EXPECT_EQ(manualSplitOf(device, 0), 60);
    cell.startRecord();
    EXPECT_EQ(hub.of(CMD_REQUEST_I_FRAME).size(), 1u) << "already recording: no second start";

    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString host = device->getDebugTitle();
    const QString recordFolder = records.path() + QLatin1Char('/') + host + QLatin1Char('/') + day + QStringLiteral("/live");
    ASSERT_TRUE(waitUntilPumping([&] { return !filesIn(recordFolder, QStringLiteral("*.mp4")).isEmpty(); },
                                 std::chrono::seconds(60)));

    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_SNAPSHOT), 0);
    const QString snapFolder = snapshots.path() + QLatin1Char('/') + host + QLatin1Char('/') + day + QStringLiteral("/live");
    // The file appears before its last byte is written.
    ASSERT_TRUE(waitUntilPumping(
        [&] {
            const QStringList shots = filesIn(snapFolder, QStringLiteral("*_0.jpg"));
            return shots.size() == 1 && !QImage(shots.at(0), "JPG").isNull();
        },
        std::chrono::seconds(60)));

    cell.stopRecord();
    EXPECT_EQ(IPCHelper::getDeviceFlags(sn) & DEV_FLAG_RECORD, 0);
    EXPECT_EQ(cell.opTipStates.at(0), 0);
    // The video thread closes the file at its next packet and only then
    // renames it to <start>_<end>_<channel>.mp4: the name seen while
    // recording goes away, and the final one is complete once it appears.
    QString file;
    ASSERT_TRUE(waitUntilPumping(
        [&] {
            file = filesIn(recordFolder, QStringLiteral("*_*_0.mp4")).value(0);
            return !file.isEmpty();
        },
        std::chrono::seconds(30)));
    const fake_media::Mp4Report report = fake_media::checkMp4(file.toStdString());
    EXPECT_TRUE(report.opened && report.readToEnd && report.video() != nullptr && report.moofBoxes > 0) << report.error;

    cell.stop();
    cell.unbind();
}

// The camera's request that sets its clock.
constexpr uint32_t kSetDateTime = 0x10121004;

// "Synchronization Time" on a running cell, through the setup worker and the
// real device library: the camera is asked to set its clock to the
// client's UTC time.
TEST(LiveCellCamera, SyncTimeSetsTheCamerasClock)
{
    ASSERT_TRUE(waitUntilPumping(liveSetsGone, std::chrono::seconds(30)));
    const QSharedPointer<WyvNetDevice> device = cameraDevice();
    ASSERT_FALSE(device.isNull());
    const QString sn = device->serialNumber();
    ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, device));
    ostrel_test::SetupWorkerHarness harness;
    OpenCell cell;
    cell.show();
    ASSERT_TRUE(cell.bind(device));
    ASSERT_TRUE(cell.start());
    ASSERT_TRUE(waitUntilPumping([&] { return cell.isRunning(); }, std::chrono::seconds(30)));

    const size_t before = CameraApp::rig->requests().size();
    // Whole seconds: the camera is told the time without its milliseconds.
    const qint64 from = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_SYNC_TIME), 0);
    std::string payload;
    ASSERT_TRUE(harness.until([&] {
        const auto requests = CameraApp::rig->requests();
        const auto payloads = CameraApp::rig->requestPayloads();
        for (size_t i = before; i < requests.size() && i < payloads.size(); ++i) {
            if (requests[i].first == kSetDateTime) {
                payload = payloads[i];
                return true;
            }
        }
        return false;
    }));
    const qint64 to = QDateTime::currentSecsSinceEpoch();
    const QJsonObject clock =
        QJsonDocument::fromJson(QByteArray(payload.c_str())).object();  // up to a closing NUL, if any
    QDateTime utc = QDateTime::fromString(clock.value(QStringLiteral("UTCDateTime")).toString(),
                                          QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    utc.setTimeSpec(Qt::UTC);
    ASSERT_TRUE(utc.isValid()) << payload;
    EXPECT_GE(utc.toSecsSinceEpoch(), from) << payload;
    EXPECT_LE(utc.toSecsSinceEpoch(), to) << payload;

    cell.stop();
    cell.unbind();
    harness.stop();
    IPCHelper::removeDevice(DEV_LIST_ADDED, sn);
}

}  // namespace
