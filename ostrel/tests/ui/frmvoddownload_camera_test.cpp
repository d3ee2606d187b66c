// The download panel end to end: the fake Drevik camera's storage card
// through the real Drevik device and the real download thread, into the
// record folder; and on a record volume with too little room, where the
// disk-space monitor stops the download.
#include <QApplication>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "cameras/drevikcamerarig.h"
#include "core_videobase/recordfilelayout.h"
#include "core_vod/drevikvoddlthread.h"
#include "fake_media/media_source.h"
#include "fake_media/mp4_check.h"
#include "ipc/diskspacemonitor.h"
#include "support/devicehandles.h"
#include "support/vodrig.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"
#include "testvolumes/testvolumes.h"
#include "vodcell_testing.h"

namespace {

using ostrel::testsupport::waitUntilPumping;
using vodcell_test::Folders;
using vodcell_test::OpenPanel;
using vodcell_test::Outcomes;

// The device library is process-wide: one camera for the whole program
// (and one in each child run).
class CameraApp : public ::testing::Environment
{
public:
    void SetUp() override
    {
        helpertest::ensureApp();
        rig = std::make_unique<meltra_test::DrevikCameraRig>(meltra_test::DrevikCameraStream{});
    }
    void TearDown() override { rig.reset(); }

    static inline std::unique_ptr<meltra_test::DrevikCameraRig> rig;
};
::testing::Environment *const cameraApp = ::testing::AddGlobalTestEnvironment(new CameraApp);

// The camera's device as the client holds it, found at 127.0.0.1.
QSharedPointer<WyvNetDevice> cameraDevice()
{
    const QSharedPointer<WyvNetDevice> facade = CameraApp::rig->facade();
    if (facade) {
        WyvDevSrchUserData record = facade->getUserData();
        record.cmdProtocol = ProtoDrevik;
        ostrel_test::putText(record.address, QStringLiteral("127.0.0.1"));
        facade->setUserData(record);
    }
    return facade;
}

QList<VodFragment> fragmentsOf(WyvNetDevice &device, const QDate &day)
{
    QList<VodFragment> fragments;
    VodQueryDay query;
    query.begin = QDateTime(day, QTime(0, 0));
    query.end = QDateTime(day, QTime(23, 59, 59));
    EXPECT_EQ(device.vodQueryDay(0, query, fragments, 10000), Success);
    return fragments;
}

TEST(VodDownloadCamera, ARangeOfTheDayLandsInTheDevicesFolder)
{
    const QSharedPointer<WyvNetDevice> device = cameraDevice();
    ASSERT_TRUE(device);
    Folders folders(15);
    const QDate today = QDate::currentDate();
    // Two seconds at 10:00: 50 pictures, the first a key frame.
    const qint64 begin = QDateTime(today, QTime(10, 0)).toSecsSinceEpoch();
    CameraApp::rig->addRecording(0, begin, begin + 2);
    const QList<VodFragment> fragments = fragmentsOf(*device, today);
    ASSERT_EQ(fragments.size(), 1);

    OpenPanel panel;
    Outcomes outcomes(panel);
    panel.setVodDownloadPara(device, today, fragments);
    panel.show();
    panel.btnStartDownload->click();
    ASSERT_TRUE(waitUntilPumping([&] { return outcomes.ended(); }, std::chrono::seconds(120)));
    EXPECT_EQ(outcomes.seen,
              (QStringList{QStringLiteral("start  flag=1"), QStringLiteral("finish Download finish! flag=0")}));
    EXPECT_EQ(panel.progressBarDownload->value(), 100);
    EXPECT_EQ(CameraApp::rig->downloadStarts(), 1u);

    const QString folder = RecordFileLayout::downloadFolder(folders.records + QStringLiteral("/127.0.0.1"));
    const QString expected = RecordFileLayout::downloadFinalName(folder, begin * 1000, begin * 1000 + 49 * 40, 0);
    const QStringList files = vodcell_test::filesBelow(folders.records);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(folders.records + QLatin1Char('/') + files.at(0), expected);
    EXPECT_TRUE(files.at(0).startsWith(QStringLiteral("127.0.0.1/") + today.toString(QStringLiteral("yyyy-MM-dd")) +
                                       QStringLiteral("/tfcard_download/")))
        << files.at(0).toStdString();
    const fake_media::Mp4Report report =
        fake_media::checkMp4((folders.records + QLatin1Char('/') + files.at(0)).toStdString(), true);
    ASSERT_TRUE(report.opened && report.video()) << report.error;
    EXPECT_EQ(report.video()->codec, "h264");
    EXPECT_EQ(report.video()->width, 320);
    EXPECT_EQ(report.video()->packets, 50);
    vodcell_test::hideTip();
}

// A range over midnight (UTC, as the file names are), split by the save
// interval at the key frame of midnight: each file is named by its own first
// and last frames, the first ending before midnight, the second on the next day.
TEST(VodDownloadCamera, ARangeOverMidnightNamesEachFileByItsOwnFrames)
{
    const QSharedPointer<WyvNetDevice> device = cameraDevice();
    ASSERT_TRUE(device);
    Folders folders(15);
    const QDate day = QDateTime::currentDateTimeUtc().date();
    const qint64 midnight = QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    // Four seconds at 25 fps, key frames two seconds apart: at 23:59:58 and at midnight.
    CameraApp::rig->addRecording(0, midnight - 2, midnight + 2, fake_media::makeH264Frames(100, 320, 240, 50));

    DrevikVodDLThread thread;
    meltra_test::DownloadSignals events(thread);
    ASSERT_TRUE(thread.bindDevice(device, 0));
    const QString savePath = folders.records + QStringLiteral("/127.0.0.1");
    thread.setSavePath(savePath);
    thread.setSaveInterval(1);
    thread.setDateTime(QDateTime::fromSecsSinceEpoch(midnight - 2, Qt::UTC),
                       QDateTime::fromSecsSinceEpoch(midnight + 2, Qt::UTC));
    thread.setReadTimeout(3000);
    thread.startDL();
    ASSERT_TRUE(events.waitForFinish(std::chrono::seconds(120)));
    thread.stopDL();
    EXPECT_EQ(events.seen().finishes, std::vector<bool>{true});

    const QString firstDay = day.addDays(-1).toString(QStringLiteral("yyyyMMdd"));
    const QString nextDay = day.toString(QStringLiteral("yyyyMMdd"));
    const QString folder = RecordFileLayout::downloadFolder(savePath);
    const QStringList files = meltra_test::mp4FilesUnder(folders.records);
    ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(files.contains(folder + QStringLiteral("/%1T235958_%1T235959_0.mp4").arg(firstDay)))
        << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(files.contains(folder + QStringLiteral("/%1T000000_%1T000001_0.mp4").arg(nextDay)))
        << files.join(QLatin1Char(' ')).toStdString();
    for (const QString &file : files) {
        const fake_media::Mp4Report report = fake_media::checkMp4(file.toStdString(), true);
        ASSERT_TRUE(report.opened && report.video()) << file.toStdString() << ": " << report.error;
        EXPECT_EQ(report.video()->codec, "h264");
        EXPECT_EQ(report.video()->packets, 50) << file.toStdString();
        EXPECT_TRUE(report.video()->startsWithKey) << file.toStdString();
    }
}

TEST(VodDownloadCamera, TooLittleRoomOnTheRecordVolumeStopsTheDownload)
{
    testvolumes::expectCasePasses({QStringLiteral("rec=512M")},
                                  QStringLiteral("VodDownloadCameraOnVolumes.DISABLED_LowSpaceStops"));
}

// Inside the volumes run: a whole day of recording, far more than the
// monitor's check a second after the start lets through.
TEST(VodDownloadCameraOnVolumes, DISABLED_LowSpaceStops)
{
    ASSERT_TRUE(testvolumes::inside());
    const QSharedPointer<WyvNetDevice> device = cameraDevice();
    ASSERT_TRUE(device);
    Folders folders(15);
    SystemConfig config = AppData::systemConfig();
    config.path.RecordPath = testvolumes::volume(QStringLiteral("rec"));
    AppData::setSystemConfig(config);
    const QDate today = QDate::currentDate();
    CameraApp::rig->addRecording(0, QDateTime(today, QTime(0, 0)).toSecsSinceEpoch(),
                                 QDateTime(today, QTime(23, 59, 59)).toSecsSinceEpoch());
    DiskSpaceMonitor *monitor = DiskSpaceMonitor::Instance();
    monitor->start();
    QSignalSpy noSpace(monitor, &DiskSpaceMonitor::sig_diskNoSpaceLeft);

    OpenPanel panel;
    Outcomes outcomes(panel);
    panel.setVodDownloadPara(device, today, fragmentsOf(*device, today));
    panel.btnStartDownload->click();
    ASSERT_TRUE(waitUntilPumping([&] { return outcomes.ended(); }, std::chrono::seconds(120)));
    EXPECT_EQ(outcomes.seen,
              (QStringList{QStringLiteral("start  flag=1"), QStringLiteral("abort Download abort! flag=0")}));
    EXPECT_GE(noSpace.count(), 1);
    const QStringList files = vodcell_test::filesBelow(config.path.RecordPath);
    ASSERT_FALSE(files.isEmpty());
    EXPECT_TRUE(files.at(0).startsWith(QStringLiteral("127.0.0.1/"))) << files.at(0).toStdString();
    monitor->stop();
}

}  // namespace
