// The download panel offscreen over the scripted device and a real download
// thread: every outcome with its tip and the download flag, Stop, Cancel,
// the record interval, the panel going away mid-download, and the folder a
// device's address gives.
#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/appevent.h"
#include "fake_media/mp4_check.h"
#include "support/devicehandles.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"
#include "vodcell_testing.h"

namespace {

using ostrel::testsupport::waitUntilPumping;
using vodcell_test::Folders;
using vodcell_test::OpenPanel;
using vodcell_test::Outcomes;
using vodcell_test::flagElsewhere;
using Queue = ScriptedDevice::Queue;
using Slot = ScriptedDevice::Slot;

constexpr std::chrono::seconds kLong(60);
const QDate kDay(2024, 3, 9);
// 2024-03-09 10:00:00 UTC, the stream's first stamp (the camera's local time).
constexpr int64_t kFirstStamp = 1709978400000;

struct IntervalAccess : AbstractVideoDLThread {
    static int of(AbstractVideoDLThread *thread) { return thread->*(&IntervalAccess::saveInterval); }
};

// A panel over the rig's device with the day's one fragment, 10:00 to 10:10.
struct Panel {
    explicit Panel(const QString &address = QStringLiteral("127.0.0.9"))
    {
        rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120));
        WyvDevSrchUserData record = rig.facade->getUserData();
        ostrel_test::putText(record.address, address);
        rig.facade->setUserData(record);
        panel.setVodDownloadPara(rig.facade, kDay,
                                 {VodFragment{QDateTime(kDay, QTime(10, 0)), QDateTime(kDay, QTime(10, 10))}});
        panel.resize(1050, 682);
        panel.show();
        vodcell_test::hideTip();
        AppData::RecordDownloading = false;
    }
    ~Panel() { vodcell_test::hideTip(); }
    void push(int pictures) { meltra_test::pushVodFrames(*rig.device, Queue::Download, meltra_test::vodPictures(pictures, kFirstStamp)); }
    void pushEnd() { meltra_test::pushVodEnd(*rig.device, Queue::Download); }
    bool waitEnded() { return waitUntilPumping([&] { return outcomes.ended(); }, kLong); }
    bool waitStarted()
    {
        return waitUntilPumping([&] { return !outcomes.seen.isEmpty(); }, kLong) &&
               outcomes.seen.first().startsWith(QLatin1String("start"));
    }

    meltra_test::VodRig rig;
    OpenPanel panel;
    Outcomes outcomes{panel};
};

TEST(VodDownloadOutcomes, TheEndOfTheRecordingFinishesWithAllOfItOnDisk)
{
    Folders folders(15);
    Panel p;
    p.push(50);
    p.pushEnd();
    p.panel.btnStartDownload->click();
    ASSERT_TRUE(p.waitEnded());
    EXPECT_EQ(p.outcomes.seen, (QStringList{QStringLiteral("start  flag=1"), QStringLiteral("finish Download finish! flag=0")}));
    EXPECT_EQ(vodcell_test::tipTitle(), QStringLiteral("Record Download"));
    EXPECT_TRUE(QUITipBox::Instance()->isVisible());
    EXPECT_EQ(p.panel.progressBarDownload->value(), 100);
    EXPECT_TRUE(p.panel.btnStartDownload->isEnabled());
    EXPECT_FALSE(p.panel.btnStopDownload->isEnabled());
    EXPECT_TRUE(p.panel.timeEditBegin->isEnabled());
    EXPECT_EQ(IntervalAccess::of(p.panel.downloadThread.data()), 900);

    // The range asked of the camera is the window on the panel's day.
    std::vector<ScriptedDevice::Call> starts;
    for (const ScriptedDevice::Call &c : p.rig.device->calls()) {
        if (c.slot == Slot::DownloadStart) {
            starts.push_back(c);
        }
    }
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].range.begin, QDateTime(kDay, QTime(0, 0)));
    EXPECT_EQ(starts[0].range.end, QDateTime(kDay, QTime(23, 59, 59)));
    const QStringList files = vodcell_test::filesBelow(folders.records);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^127\\.0\\.0\\.9/\\d{4}-\\d\\d-\\d\\d/tfcard_download/"
                                                  "20240309T100000_20240309T100001_0\\.mp4$"))
                    .match(files.at(0))
                    .hasMatch())
        << files.at(0).toStdString();
    const fake_media::Mp4Report report =
        fake_media::checkMp4((folders.records + QLatin1Char('/') + files.at(0)).toStdString(), true);
    ASSERT_TRUE(report.opened && report.video()) << report.error;
    EXPECT_EQ(report.video()->packets, 50);
    EXPECT_TRUE(report.video()->dtsIncreasing);
}

TEST(VodDownloadOutcomes, RefusalsAndWriteErrorsShowTheirTips)
{
    struct Row {
        const char *name;
        WyvRetError answer;
        bool recordPathIsAFile;
        QStringList seen;
    };
    const std::vector<Row> rows = {
        {"connection limit", ConnLimitReached, false, {QStringLiteral("limit ExceedConnLimit flag=0")}},
        {"another refusal", DeviceError, false, {QStringLiteral("error Download fail flag=0")}},
        {"write error",
         Success,
         true,
         {QStringLiteral("start  flag=1"), QStringLiteral("error Download fail flag=0"),
          QStringLiteral("abort Download abort! flag=0")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Folders folders(15);
        if (row.recordPathIsAFile) {
            const QString file = folders.records + QStringLiteral("/not-a-folder");
            ASSERT_TRUE(helpertest::writeFile(file, QByteArray("x")));
            SystemConfig config = AppData::systemConfig();
            config.path.RecordPath = file;
            AppData::setSystemConfig(config);
        }
        Panel p;
        p.rig.device->script(Slot::DownloadStart, {row.answer});
        p.push(10);
        p.pushEnd();
        p.panel.btnStartDownload->click();
        ASSERT_TRUE(waitUntilPumping([&] { return p.outcomes.seen.size() == row.seen.size(); }, kLong));
        ASSERT_TRUE(waitUntilPumping([&] { return p.panel.downloadThread->isFinished(); }, kLong));
        QCoreApplication::processEvents();
        EXPECT_EQ(p.outcomes.seen, row.seen);
        EXPECT_TRUE(p.panel.btnStartDownload->isEnabled());
        EXPECT_FALSE(p.panel.btnStopDownload->isEnabled());
    }
}

TEST(VodDownloadOutcomes, StopAbortsAndTheIntervalChangesAtOnce)
{
    Folders folders(15);
    Panel p;
    p.push(30);
    p.panel.btnStartDownload->click();
    ASSERT_TRUE(p.waitStarted());
    EXPECT_FALSE(p.panel.btnStartDownload->isEnabled());
    EXPECT_TRUE(p.panel.btnStopDownload->isEnabled());
    EXPECT_FALSE(p.panel.timeEditEnd->isEnabled());
    EXPECT_FALSE(p.panel.checkBoxAudio->isEnabled());
    emit AppEvent::Instance()->sig_recordIntervalChanged(2);
    EXPECT_EQ(IntervalAccess::of(p.panel.downloadThread.data()), 120);
    ASSERT_TRUE(waitUntilPumping([&] { return p.rig.device->downloadReads(0) == 30; }, kLong));
    p.panel.btnStopDownload->click();
    ASSERT_TRUE(p.waitEnded());
    EXPECT_EQ(p.outcomes.seen.last(), QStringLiteral("abort Download abort! flag=0"));
    EXPECT_TRUE(p.panel.btnStartDownload->isEnabled());
}

TEST(VodDownloadOutcomes, CancelHidesThePanelAndTheDownloadGoesOn)
{
    Folders folders(15);
    Panel p;
    QSignalSpy hidden(&p.panel, &FrmVodDownload::sig_widgetHide);
    p.push(20);
    p.panel.btnStartDownload->click();
    ASSERT_TRUE(p.waitStarted());
    p.panel.btnCancelDownload->click();
    EXPECT_FALSE(p.panel.isVisible());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_TRUE(p.panel.downloadThread->isRunning());
    EXPECT_FALSE(p.panel.btnStartDownload->isEnabled()) << "still running";
    p.pushEnd();
    ASSERT_TRUE(p.waitEnded());
    EXPECT_EQ(p.outcomes.seen.last(), QStringLiteral("finish Download finish! flag=0"));
    EXPECT_TRUE(QUITipBox::Instance()->isVisible());

    p.panel.show();
    p.panel.btnMenuClose->click();
    EXPECT_FALSE(p.panel.isVisible());
    EXPECT_EQ(hidden.count(), 2);
}

TEST(VodDownloadOutcomes, APanelGoingAwayStopsItsDownloadWithoutATip)
{
    Folders folders(15);
    meltra_test::VodRig rig;
    rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120));
    meltra_test::pushVodFrames(*rig.device, Queue::Download, meltra_test::vodPictures(20, kFirstStamp));
    WyvDevSrchUserData record = rig.facade->getUserData();
    ostrel_test::putText(record.address, QStringLiteral("127.0.0.9"));
    rig.facade->setUserData(record);
    auto panel = std::make_unique<OpenPanel>();
    panel->setVodDownloadPara(rig.facade, kDay,
                              {VodFragment{QDateTime(kDay, QTime(10, 0)), QDateTime(kDay, QTime(10, 10))}});
    vodcell_test::hideTip();
    panel->btnStartDownload->click();
    ASSERT_TRUE(waitUntilPumping([&] { return AppData::RecordDownloading.load(); }, kLong));
    ASSERT_TRUE(waitUntilPumping([&] { return rig.device->downloadReads(0) == 20; }, kLong));
    panel.reset();
    EXPECT_EQ(rig.device->count(Slot::DownloadStop), 1) << "the thread was stopped and ended";
    EXPECT_FALSE(flagElsewhere());
    QCoreApplication::processEvents();
    EXPECT_FALSE(QUITipBox::Instance()->isVisible()) << vodcell_test::tipText().toStdString();
}

TEST(VodDownloadPara, ANullDeviceChangesNothing)
{
    Folders folders(15);
    Panel p;
    p.panel.setVodDownloadPara(QSharedPointer<WyvNetDevice>(), kDay.addDays(1), {});
    p.push(10);
    p.pushEnd();
    p.panel.btnStartDownload->click();
    ASSERT_TRUE(p.waitEnded());
    EXPECT_EQ(p.outcomes.seen.last(), QStringLiteral("finish Download finish! flag=0")) << "the first device and day stay";
    p.panel.stopAll();
    EXPECT_TRUE(p.panel.downloadThread->isFinished());
}

// An address of any text names one folder directly below the record path.
TEST(VodDownloadFolders, EveryAddressGivesOneSafeFolder)
{
    struct Row {
        const char *address;
        const char *plain;
    };
    for (const Row &row : {Row{"192.168.1.10", "192.168.1.10"}, Row{"QRV0123ABCDEF", "QRV0123ABCDEF"},
                           Row{"../../x", nullptr}, Row{"a/b", nullptr}}) {
        SCOPED_TRACE(row.address);
        Folders folders(15);
        Panel p(QString::fromLatin1(row.address));
        p.push(10);
        p.pushEnd();
        p.panel.btnStartDownload->click();
        ASSERT_TRUE(p.waitEnded());
        EXPECT_EQ(p.outcomes.seen.last(), QStringLiteral("finish Download finish! flag=0"));
        const QStringList made = vodcell_test::foldersIn(folders.records);
        ASSERT_EQ(made.size(), 1);
        EXPECT_NE(made.at(0), QStringLiteral(".."));
        if (row.plain) {
            EXPECT_EQ(made.at(0), QString::fromLatin1(row.plain));
        }
        const QStringList files = vodcell_test::filesBelow(folders.base.path());
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(files.at(0).startsWith(QStringLiteral("deep/records/") + made.at(0) + QStringLiteral("/")))
            << files.at(0).toStdString();
    }
}

const char kXvfbChild[] = "voddownload_xvfb";

// On a real X server: the panel halfway through a download.
TEST(VodDownloadXvfbChild, DISABLED_Panel)
{
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    initClientResources();
    Folders folders(15);
    Panel p;
    p.push(10);
    p.panel.btnStartDownload->click();
    ASSERT_TRUE(p.waitStarted());
    p.panel.progressBarDownload->setValue(50);
    const QImage shot = helpertest::showAndGrab(&p.panel);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(helpertest::screenshotPath(QStringLiteral("voddownload_panel.png"))));
    // The download box lies in the right half, the shade on the left.
    const QRect start(p.panel.btnStartDownload->mapTo(&p.panel, QPoint(0, 0)), p.panel.btnStartDownload->size());
    EXPECT_GT(start.left(), p.panel.width() / 2);
    p.panel.btnStopDownload->click();
    ASSERT_TRUE(p.waitEnded());
}

TEST(VodDownloadOnXvfb, Screenshot)
{
    QImage shot;
    if (!vodcell_test::shootOnXvfb(&shot, kXvfbChild, QStringLiteral("VodDownloadXvfbChild.DISABLED_Panel"),
                                                  QStringLiteral("voddownload_panel.png"))) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    EXPECT_EQ(shot.size(), QSize(1050, 682));
}

}  // namespace
