// The playback cell offscreen over the scripted device and a real playback
// thread: start refusals, playing and its forwarded notices, the context
// menu, clips with the record icon and the saving flag, snapshots with
// their popup, the tip corner, the daily log line and the folder a device's
// title gives.
#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/appevent.h"
#include "fake_media/mp4_check.h"
#include "support/capturedlog.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"
#include "ui/frmpreview/frmsnapshot.h"
#include "vodcell_testing.h"

namespace {

using ostrel::testsupport::waitUntilPumping;
using vodcell_test::Feeder;
using vodcell_test::Folders;
using vodcell_test::MenuEntry;
using vodcell_test::OpenCell;

// The bound for waits that depend on the playback thread or on files it writes. The wait on
// isRunning() after a stop leaves it out and takes the helper's own default.
constexpr std::chrono::seconds kLong(60);
// 2024-03-09 10:00:00 UTC, the recording's first stamp.
constexpr int64_t kFirstStamp = 1709978400000;
// The first two times span the whole of 9 March and the third lies inside it at 10:00. QDateTime
// reads them as local time, while kFirstStamp is UTC, so the two agree only where local time is
// UTC. The positions checked below are therefore compared with the stamp handed to the Feeder, not
// with this value.
const VodStartPara kStart{QDateTime(QDate(2024, 3, 9), QTime(0, 0)), QDateTime(QDate(2024, 3, 9), QTime(23, 59, 59)),
                          QDateTime(QDate(2024, 3, 9), QTime(10, 0))};

// Reads a member of FrmSnapshot that outside code can't name. A derived class may form the pointer
// as &SnapAccess::duration, and since the member belongs to the base, the pointer fits a plain
// FrmSnapshot. No cast is needed and no SnapAccess is ever created.
struct SnapAccess : FrmSnapshot {
    static int durationOf(FrmSnapshot *popup) { return popup->*(&SnapAccess::duration); }
};

// A cell playing the rig's recording, fed until the test ends.
struct Playing {
    // Sets the device up fully before cell.start(). Failures end up in started and playing instead
    // of stopping here, because a constructor can't use the ASSERT macros; each test has to assert
    // playing before it touches cell.thread().
    explicit Playing(const QString &address = QStringLiteral("127.0.0.9"))
    {
        // The address given here comes back as the cell's debugTitle and as the device folder of
        // its clips and snapshots.
        rig.device->connectAs(address);
        // What a clip's file is opened with.
        EXPECT_EQ(rig.device->setVodSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120)), Success);
        feeder = std::make_unique<Feeder>(*rig.device, kFirstStamp);
        cell.resize(320, 240);
        started = cell.start(rig.facade, 0, kStart);
        // A refused start skips the wait, so it fails at once and not after 60 seconds. Playing
        // means that a thread exists and at least one position has arrived, which makes
        // positions.at(0) valid for the tests.
        playing = started && waitUntilPumping([&] { return cell.thread() && !positions.isEmpty(); }, kLong);
    }
    // The clip is ended first, which also clears the global AppData::PlaybackSaving for the next
    // test, then the playback. The feeder goes last because it works on the rig's device, but
    // still before the members themselves are destroyed.
    ~Playing()
    {
        cell.stopRecord();
        cell.stop();
        feeder.reset();
    }

    // The order of the members matters. They are destroyed from the bottom up, so the rig outlives
    // the cell and the feeder that use its device. The spies need a built cell, and as member
    // initialisers they are connected before the constructor body calls start(), so no early
    // notice is missed.
    meltra_test::VodRig rig;
    OpenCell cell;
    QSignalSpy positions{&cell, &FrmVodVideo::sig_receivePosition};
    QSignalSpy playStarts{&cell, &FrmVodVideo::sig_receivePlayStart};
    std::unique_ptr<Feeder> feeder;
    bool started = false;
    bool playing = false;
};

TEST(VodCellStart, RefusesAnEmptyDeviceAndANegativeChannel)
{
    // The captured log is shared by the tests, so it is emptied before exact counts are taken from
    // it.
    capturedLog()->clear();
    OpenCell cell;
    EXPECT_FALSE(cell.start(QSharedPointer<WyvNetDevice>(), 0, kStart));
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmvdv) dev is null"), Logger::Error), 1);
    EXPECT_TRUE(cell.debugTitle.isEmpty()) << "nothing else changes";

    meltra_test::VodRig rig;
    EXPECT_FALSE(cell.start(rig.facade, -1, kStart));
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmvdv) start wgt init err"), Logger::Error), 1);
    EXPECT_FALSE(cell.isRunning());
    // The negative channel is turned down before the device is asked for anything, although the
    // facade itself is valid.
    EXPECT_EQ(rig.device->count(ScriptedDevice::Slot::VodStart), 0);
}

TEST(VodCellStart, PlaysAndForwardsTheStartAndThePositions)
{
    Playing p;
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.playing);
    EXPECT_TRUE(p.cell.isRunning());
    EXPECT_EQ(p.playStarts.count(), 1);
    EXPECT_EQ(p.positions.at(0).at(0).toLongLong(), kFirstStamp);
    EXPECT_EQ(p.cell.debugTitle, QStringLiteral("127.0.0.9"));
    // The widget as the cell sets it up; the decoder name is handed on as is.
    const WidgetPara para = p.cell.getWidgetPara();
    EXPECT_EQ(para.bgText, QStringLiteral("Video"));
    EXPECT_EQ(para.bgTextSize, 20);
    EXPECT_EQ(para.focusColor, QColor(QStringLiteral("#2c7dce")));
    EXPECT_EQ(para.videoMode, VIDEO_PAINTER);
    EXPECT_EQ(p.cell.vodWidget->getVideoPara().hardware, QStringLiteral("none"));
    EXPECT_EQ(p.cell.vodWidget->getVideoPara().readTimeout, 3000);

    QSignalSpy finished(&p.cell, &FrmVodVideo::sig_receivePlayFinsh);
    // The finish count is read with no event loop run in between, so the notice has to be
    // delivered before stop() returns. The running state may change later, which is why it is
    // waited for.
    p.cell.stop();
    EXPECT_EQ(finished.count(), 1);
    // The thread's end reaches the widget through the event loop.
    EXPECT_TRUE(waitUntilPumping([&] { return !p.cell.isRunning(); }));
}

TEST(VodCellMenu, OffersTheZoomByItsStateAndOnlyWhilePlaying)
{
    capturedLog()->clear();
    {
        OpenCell idle;
        EXPECT_EQ(vodcell_test::menuOf(idle),
                  (std::vector<MenuEntry>{{QStringLiteral("Snapshot"), false},
                                          {QStringLiteral("Enable Digital Zoom"), false}}));
        // Triggering the action directly gets past the greyed entry and still reaches the cell.
        // The check for a running playback therefore lies in the handler too: the zoom stays off
        // and one warning is logged.
        idle.menuActions[FrmVodVideo::ACT_DIGITAL_ZOOM]->trigger();
        EXPECT_FALSE(idle.vodWidget->isDigitalZoom());
        EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmvdv) not running"), Logger::Warning), 1);
    }
    Playing p;
    ASSERT_TRUE(p.playing);
    EXPECT_EQ(vodcell_test::menuOf(p.cell),
              (std::vector<MenuEntry>{{QStringLiteral("Snapshot"), true}, {QStringLiteral("Enable Digital Zoom"), true}}));
    // One action serves both directions. Its text names what the next trigger will do, so with the
    // zoom on the menu reads "Disable Digital Zoom", and a second trigger turns it off again.
    p.cell.menuActions[FrmVodVideo::ACT_DIGITAL_ZOOM]->trigger();
    EXPECT_TRUE(p.cell.vodWidget->isDigitalZoom());
    EXPECT_EQ(vodcell_test::menuOf(p.cell),
              (std::vector<MenuEntry>{{QStringLiteral("Snapshot"), true}, {QStringLiteral("Disable Digital Zoom"), true}}));
    p.cell.menuActions[FrmVodVideo::ACT_DIGITAL_ZOOM]->trigger();
    EXPECT_FALSE(p.cell.vodWidget->isDigitalZoom());
}

TEST(VodCellClip, RecordsOneClipWithTheIconAndTheFlag)
{
    // The interval setting is in minutes and the thread holds seconds: 15 gives the 900 expected
    // below, and the later notice of 20 gives 1200. Being declared before the cell, the folders
    // also outlive it and the thread that writes into them.
    Folders folders(15);
    Playing p;
    ASSERT_TRUE(p.playing);
    // The flag is static and may carry a value from an earlier test, so it is set to false to make
    // the later true come from startRecord().
    AppData::PlaybackSaving = false;

    p.cell.startRecord();
    EXPECT_TRUE(p.cell.isRecording());
    EXPECT_TRUE(p.cell.tipIconStates.at(0));
    EXPECT_FALSE(p.cell.recordIcon()->isHidden());
    EXPECT_TRUE(AppData::PlaybackSaving);
    EXPECT_EQ(p.cell.thread()->getSaveInterval(AbstractVideoThread::MANUAL_RECORD), 900);
    // A second start during a clip must change nothing: still one icon here, and one file further
    // down.
    p.cell.startRecord();
    EXPECT_EQ(p.cell.tipIcons.size(), 1);

    emit AppEvent::Instance()->sig_recordIntervalChanged(20);
    EXPECT_EQ(p.cell.thread()->getSaveInterval(AbstractVideoThread::MANUAL_RECORD), 1200) << "the running clip";

    // The path is device, day, tfcard_vod and file name. Since [^/]+ matches no slash, a file one
    // level deeper would fail.
    const QRegularExpression clip(QStringLiteral("^127\\.0\\.0\\.9/\\d{4}-\\d\\d-\\d\\d/tfcard_vod/[^/]+\\.mp4$"));
    // The clip is stopped only after its file exists; a stop right after the start might leave
    // nothing to check.
    ASSERT_TRUE(waitUntilPumping([&] { return !vodcell_test::filesBelow(folders.records).isEmpty(); }, kLong));
    EXPECT_EQ(vodcell_test::foldersIn(folders.records), QStringList{QStringLiteral("127.0.0.9")});
    EXPECT_EQ(vodcell_test::filesBelow(folders.records).size(), 1) << "one clip for both calls";
    p.cell.stopRecord();
    EXPECT_FALSE(p.cell.isRecording());
    EXPECT_FALSE(p.cell.tipIconStates.at(0));
    EXPECT_TRUE(p.cell.recordIcon()->isHidden());
    EXPECT_FALSE(AppData::PlaybackSaving);
    // The file keeps its working name until the thread closes it and renames
    // it with its end stamp and channel.
    QStringList files;
    ASSERT_TRUE(waitUntilPumping(
        [&] {
            files = vodcell_test::filesBelow(folders.records);
            return files.size() == 1 && files.at(0).endsWith(QStringLiteral("_0.mp4"));
        },
        kLong))
        << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(clip.match(files.at(0)).hasMatch()) << files.at(0).toStdString();
    const fake_media::Mp4Report report =
        fake_media::checkMp4((folders.records + QLatin1Char('/') + files.at(0)).toStdString(), true);
    ASSERT_TRUE(report.opened) << report.error;
    ASSERT_NE(report.video(), nullptr);
    EXPECT_EQ(report.video()->codec, "h264");
    // The size has to match the 160 by 120 of the SDP that Playing gave the device.
    EXPECT_EQ(report.video()->width, 160);
    EXPECT_EQ(report.video()->height, 120);
    EXPECT_TRUE(report.video()->dtsIncreasing);
    EXPECT_GT(report.video()->packets, 0);
}

// The cell was never started, so the flag and the icon are set by hand. stopRecord() has to reset
// both without depending on a thread or a running clip, or a leftover flag would keep saying that
// something is being saved.
TEST(VodCellClip, AStopWithoutAClipStillHidesTheIconAndClearsTheFlag)
{
    OpenCell cell;
    AppData::PlaybackSaving = true;
    cell.tipIcons.at(0)->show();
    cell.stopRecord();
    EXPECT_FALSE(AppData::PlaybackSaving);
    EXPECT_TRUE(cell.recordIcon()->isHidden());
    EXPECT_FALSE(cell.tipIconStates.at(0));
    EXPECT_FALSE(cell.isRecording());
}

TEST(VodCellSnapshot, WritesAJpegAndShowsThePopupOnlyWhilePlaying)
{
    Folders folders;
    capturedLog()->clear();
    {
        OpenCell idle;
        idle.snapshot();
        EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmvdv) not running"), Logger::Warning), 1);
        EXPECT_TRUE(vodcell_test::filesBelow(folders.snapshots).isEmpty());
    }
    // The popup is one shared instance and may still be open from earlier, so it is hidden first.
    // Its being visible later is then the work of this snapshot.
    FrmSnapshot::Instance()->hide();
    Playing p;
    ASSERT_TRUE(p.playing);
    p.cell.snapshot();
    const QRegularExpression shot(QStringLiteral("^127\\.0\\.0\\.9/\\d{4}-\\d\\d-\\d\\d/tfcard/[^/]+_0\\.jpg$"));
    QStringList files;
    // The file appears before its last byte is written.
    ASSERT_TRUE(waitUntilPumping(
        [&] {
            files = vodcell_test::filesBelow(folders.snapshots);
            return files.size() == 1 &&
                   !QImage(folders.snapshots + QLatin1Char('/') + files.at(0), "JPG").isNull();
        },
        kLong));
    EXPECT_TRUE(shot.match(files.at(0)).hasMatch()) << files.at(0).toStdString();
    ASSERT_TRUE(waitUntilPumping([] { return FrmSnapshot::Instance()->isVisible(); }, kLong));
    EXPECT_EQ(SnapAccess::durationOf(FrmSnapshot::Instance()), 6000);
    FrmSnapshot::Instance()->hide();
}

TEST(VodCellTips, TheCornerFollowsTheSettingAndItsNotice)
{
    struct Row {
        int stored;
        Qt::Corner corner;
    };
    // Stored values outside the known corners, here 7 and -1, fall back to the top right. The rows
    // cover 0 and 3; the values 1 and 2 are used after the loop.
    for (const Row &row : {Row{0, Qt::TopLeftCorner}, Row{3, Qt::BottomRightCorner}, Row{7, Qt::TopRightCorner},
                           Row{-1, Qt::TopRightCorner}}) {
        // The setting has to be in place before the cell is built, because the corner is checked
        // straight after construction with no notice sent.
        Folders folders(15, row.stored);
        OpenCell cell;
        EXPECT_EQ(cell.tipLayout->originCorner(), row.corner) << row.stored;
    }
    // Starts from 1, the top right, so that the notice with 2 has to move the icon across to the
    // other side.
    Folders folders(15, 1);
    OpenCell cell;
    cell.resize(320, 240);
    cell.show();
    cell.tipIcons.at(0)->show();
    emit AppEvent::Instance()->sig_notifyTipsPosition(2);
    EXPECT_EQ(cell.tipLayout->originCorner(), Qt::BottomLeftCorner);
    // The layout moves the icon while events are handled, hence the wait. In a cell of 320 by 240,
    // left below 20 and bottom above 200 mean the lower left corner; a hidden icon would not be
    // laid out, which is why it was shown first.
    ASSERT_TRUE(waitUntilPumping([&] {
        const QRect r = cell.recordIcon()->geometry();
        return r.left() < 20 && r.bottom() > 200;
    })) << "the icon sits in the bottom left";
    cell.hide();
}

TEST(VodCellLog, TheDailyLineNamesThePlayedDeviceOnlyWhilePlaying)
{
    capturedLog()->clear();
    {
        OpenCell idle;
        // The idle cell hears the same notice and has to stay silent. The count that follows uses
        // the bare start of the line, so a line with an empty device name would be caught as well.
        emit AppEvent::Instance()->sig_dailyLogTimeout();
    }
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmvdv) playback -->")), 0);
    Playing p;
    ASSERT_TRUE(p.playing);
    emit AppEvent::Instance()->sig_dailyLogTimeout();
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmvdv) playback --> 127.0.0.9"), Logger::Info), 1);
}

// A device's title of any text names one folder directly below the root.
TEST(VodCellFolders, EveryTitleGivesOneSafeFolderBelowTheRoots)
{
    struct Row {
        const char *title;
        const char *plain;  // the folder name when the title is one already
    };
    // A null plain means that the folder's name is left open and just its place is checked. The
    // third title would climb two levels: from deep/records, "../../x" ends at x directly in the
    // base folder. The roots lie below deep so that such a file would still land inside the tree
    // searched at the end.
    for (const Row &row : {Row{"192.168.1.10", "192.168.1.10"}, Row{"QRV0123ABCDEF", "QRV0123ABCDEF"},
                           Row{"../../x", nullptr}, Row{"a/b", nullptr}}) {
        SCOPED_TRACE(row.title);
        Folders folders;
        Playing p(QString::fromLatin1(row.title));
        ASSERT_TRUE(p.playing);
        p.cell.snapshot();
        p.cell.startRecord();
        ASSERT_TRUE(waitUntilPumping(
            [&] {
                return !vodcell_test::filesBelow(folders.snapshots).isEmpty() &&
                       !vodcell_test::filesBelow(folders.records).isEmpty();
            },
            kLong));
        p.cell.stopRecord();
        for (const QString &root : {folders.snapshots, folders.records}) {
            const QStringList made = vodcell_test::foldersIn(root);
            // Exactly one folder per root: "a/b" must not become a folder within a folder, nor may
            // the snapshot and the clip leave extra ones.
            ASSERT_EQ(made.size(), 1);
            EXPECT_FALSE(made.at(0).contains(QLatin1Char('/')));
            EXPECT_NE(made.at(0), QStringLiteral(".."));
            if (row.plain) {
                EXPECT_EQ(made.at(0), QString::fromLatin1(row.plain));
            }
            for (const QString &file : vodcell_test::filesBelow(root)) {
                EXPECT_TRUE(file.startsWith(made.at(0) + QLatin1Char('/'))) << file.toStdString();
            }
        }
        // Searches from the base folder, so that a file written beside the two roots shows up too.
        for (const QString &file : vodcell_test::filesBelow(folders.base.path())) {
            EXPECT_TRUE(file.startsWith(QStringLiteral("deep/records/")) || file.startsWith(QStringLiteral("deep/snapshots/")))
                << file.toStdString();
        }
        EXPECT_EQ(vodcell_test::foldersIn(folders.base.path()), QStringList{QStringLiteral("deep")});
        EXPECT_EQ(vodcell_test::foldersIn(folders.base.path() + QStringLiteral("/deep")),
                  (QStringList{QStringLiteral("records"), QStringLiteral("snapshots")}));
    }
}

// The mark that the launching test hands to its child process; the child checks it before doing
// anything.
const char kXvfbChild[] = "vodcell_xvfb";

// On a real X server: the playing cell with its record icon.
TEST(VodCellXvfbChild, DISABLED_PlayingWithTheRecordIcon)
{
    // GoogleTest leaves out tests named DISABLED_ unless told otherwise. This check also fails a
    // run that asks for them without the launcher.
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    initClientResources();
    Folders folders;
    Playing p;
    ASSERT_TRUE(p.playing);
    p.cell.resize(480, 270);
    p.cell.startRecord();
    const QImage shot = helpertest::showAndGrab(&p.cell);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(helpertest::screenshotPath(QStringLiteral("vodcell_playing_recording.png"))));
    // The icon sits top right (the stored 1), drawn over the picture.
    const QRect icon = p.cell.recordIcon()->geometry();
    EXPECT_GT(icon.left(), 480 / 2);
    EXPECT_LT(icon.top(), 270 / 2);
    // The grab may have more pixels than the widget has units, as on a scaled display. Brought to
    // the widget's size, it can be read at the icon's own coordinates.
    const QImage plain = shot.scaled(p.cell.size());
    // Compares the icon's centre with a point 40 to its left on the same height. Equal colours
    // would mean that the picture covers the icon.
    EXPECT_NE(plain.pixelColor(icon.center()).rgb(), plain.pixelColor(icon.center() - QPoint(40, 0)).rgb());
}

TEST(VodCellOnXvfb, Screenshot)
{
    QImage shot;
    // The test name and the file name must match those of the child above, as the picture the
    // child saves is the one read back here.
    if (!vodcell_test::shootOnXvfb(&shot, kXvfbChild, QStringLiteral("VodCellXvfbChild.DISABLED_PlayingWithTheRecordIcon"),
                                                  QStringLiteral("vodcell_playing_recording.png"))) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    EXPECT_EQ(shot.size(), QSize(480, 270));
}

}  // namespace
