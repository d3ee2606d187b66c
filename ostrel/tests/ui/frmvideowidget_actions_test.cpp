// The live cell's menu actions on running cells of scripted devices: the one
// audio owner of the client, intercom refusals, time synchronisation, the
// device's web page, and where snapshots and recordings land and of which
// channel they are.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QDate>
#include <QImage>

#include "app/appdata.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "core_videobase/abstractvideothread.h"
#include "fake_media/mp4_check.h"
#include "fake_media/media_source.h"
#include "frmvideowidget_testing.h"
#include "ipc/ipchelper.h"
#include "quisplash.h"
#include "scripted_device/scripteddevice.h"
#include "support/boxanswerer.h"
#include "support/capturedlog.h"
#include "support/devicehandles.h"
#include "support/recordfolders.h"
#include "support/splashtext.h"
#include "testgui/helpertest.h"
#include "testgui/urlcatcher.h"
#include "testsupport/wait_qt.h"

namespace {

using livecell_test::near;
using livecell_test::OpenCell;
using ostrel_test::filesBelow;
using ostrel::testsupport::waitUntilPumping;
using Slot = ScriptedDevice::Slot;

// The cell is declared last and so destroyed first, while the device handle is still held.
// `scripted` is a borrowed pointer to the device behind `handle` and must not be used once that
// device is gone.
struct Running {
    QSharedPointer<WyvNetDevice> handle;
    ScriptedDevice *scripted = nullptr;
    QString sn;
    std::unique_ptr<OpenCell> cell;
};

// A running cell of a connected scripted device (main and sub-stream on each
// channel), in the added table.
std::unique_ptr<Running> running(const QString &sn, const QString &ip = QStringLiteral("127.0.0.7"), int channels = 1)
{
    ostrel_test::DeviceFields fields;
    fields.sn = sn;
    fields.ip = ip;
    fields.channels = channels;
    // Two channels give four streams, the four threads that the inset case counts further down.
    fields.streams = 2 * channels;
    fields.cmdProtocol = ProtoDrevik;
    auto r = std::make_unique<Running>();
    r->sn = sn;
    r->handle = ostrel_test::makeDevice(fields);
    r->scripted = r->handle->device().dynamicCast<ScriptedDevice>().data();
    r->scripted->connectAs(ip);
    r->scripted->setTransport(TransDrevik);
    // The answers are in place before the cell starts, so its first calls already succeed. A case
    // that wants a refusal scripts that one slot afterwards.
    for (Slot slot : {Slot::MediaStart, Slot::MediaStop, Slot::RequestVideoIFrame, Slot::StartTalk, Slot::StopTalk}) {
        r->scripted->setDefault(slot, Success);
    }
    IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, r->handle);
    r->cell = std::make_unique<OpenCell>();
    r->cell->resize(320, 240);
    // gtest's fatal assertions work only in functions that return void, so a cell that fails to
    // start is reported here and still handed back to the case.
    EXPECT_TRUE(r->cell->bind(r->handle));
    EXPECT_TRUE(r->cell->start());
    EXPECT_TRUE(waitUntilPumping([&] { return r->cell->isRunning(); }));
    return r;
}

// Pictures into both streams of every channel, each channel its own video,
// one round per poll, until `done` holds: a snapshot or a recording is made
// from the pictures that arrive after it was asked for.
bool feedUntil(Running &r, const std::vector<fake_media::VideoSettings> &channels, const std::function<bool()> &done)
{
    std::vector<std::vector<fake_media::Bytes>> frames;
    for (fake_media::VideoSettings video : channels) {
        // A short group of pictures: with a key frame every 5 pictures, a snapshot or recording
        // asked for in mid-stream soon meets one it can start from.
        video.gop = 5;
        frames.push_back(fake_media::makeVideoFrames(video, 25));
        if (frames.back().empty()) {
            // ADD_FAILURE records the reason without leaving the function; the false returned next
            // is what stops the caller's ASSERT_TRUE.
            ADD_FAILURE() << "no H.264 encoder";
            return false;
        }
    }
    int64_t next = 0;
    // The condition does the feeding: each poll pushes one round and only then asks `done`, so at
    // least one round goes out even if `done` would hold from the start.
    return waitUntilPumping(
        [&] {
            for (size_t channel = 0; channel < channels.size(); ++channel) {
                // The pictures repeat while the time stamps go on rising. With 25 frames, round 27
                // sends frame 2 again, stamped 1000 + 40 * 27 = 2080, so the device never seems to
                // jump back in time.
                const fake_media::Bytes &frame = frames[channel][size_t(next) % frames[channel].size()];
                for (int stream : {0, 1}) {
                    r.scripted->pushVideo(int(channel), stream, fake_media::VideoCodec::H264, frame,
                                          channels[channel].width, channels[channel].height, 1000 + 40 * next);
                }
            }
            ++next;
            return done();
        },
        std::chrono::seconds(60));
}

bool feedUntil(Running &r, int channels, const std::function<bool()> &done)
{
    // For cases that need pictures to arrive but do not care what they show: every channel gets
    // the same small video.
    fake_media::VideoSettings video;
    video.width = 64;
    video.height = 48;
    return feedUntil(r, std::vector<fake_media::VideoSettings>(size_t(channels), video), done);
}

// A readable picture among `files` whose name ends in `suffix`.
bool hasPicture(const QString &root, const QStringList &files, const QString &suffix)
{
    for (const QString &file : files) {
        // A file that does not decode yet counts as absent. Used as the condition of feedUntil,
        // the check simply looks again in the next round.
        if (file.endsWith(suffix) && !QImage(root + QLatin1Char('/') + file, "JPG").isNull()) {
            return true;
        }
    }
    return false;
}

int flags(const QString &sn)
{
    return IPCHelper::getDeviceFlags(sn);
}

class LiveCellActions : public ::testing::Test
{
protected:
    // Widgets can be built only once the application object exists, so it is made before the first
    // case.
    static void SetUpTestSuite() { helpertest::ensureApp(); }
    void TearDown() override
    {
        // The device table belongs to the process, not to the fixture. A device left in it, with
        // its flags, would still be there for the next case.
        for (const QSharedPointer<WyvNetDevice> &dev : IPCHelper::getAllDevices()) {
            IPCHelper::removeAddedDevice(dev->serialNumber());
        }
    }
};

TEST_F(LiveCellActions, VoiceOverOwnIntercomReleasesItFirstAndWarns)
{
    const auto r = running(QStringLiteral("SN-AUDIO-1"));
    OpenCell &cell = *r->cell;
    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_TALK), 0);
    EXPECT_EQ(flags(r->sn) & (DEV_FLAG_TALK | DEV_FLAG_VOICE), DEV_FLAG_TALK);
    // After talk the third tip is lit, after voice the second; the vectors below are to be read in
    // that order.
    EXPECT_EQ(cell.opTipStates, (std::vector<char>{0, 0, 1}));
    ASSERT_TRUE(r->scripted->waitForCalls(Slot::StartTalk, 1));

    std::vector<ostrel_test::Box> boxes;
    bool talkStoppedWhileShown = false;
    // As a start value, -1 has all bits set. If the box never appeared, masking it would leave
    // both TALK and VOICE, and the check for VOICE alone would fail.
    int flagsWhenShown = -1;
    // The answerer runs while the box is open, that is, inside the handleMenuAction call below.
    // What it sees is stored here and checked after that call has returned.
    ostrel_test::BoxAnswerer answerer([&](const ostrel_test::Box &box) {
        boxes.push_back(box);
        // The view hands the stop to its audio thread: it reaches the device
        // while the box is open only when it was asked for before the box.
        talkStoppedWhileShown = r->scripted->waitForCalls(Slot::StopTalk, 1);
        flagsWhenShown = flags(r->sn);
        return QMessageBox::Yes;
    });
    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_VOICE), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.at(0).title, QStringLiteral("Alert"));
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("The intercom and the voice cannot be turned on at the same time"));
    EXPECT_TRUE(talkStoppedWhileShown) << "the intercom was released before the box";
    EXPECT_EQ(flagsWhenShown & (DEV_FLAG_TALK | DEV_FLAG_VOICE), DEV_FLAG_VOICE) << "voice already on";
    EXPECT_EQ(cell.opTipStates, (std::vector<char>{0, 1, 0}));

    // Voice off stops talk too and clears both tips, but only its own flag.
    IPCHelper::setDeviceFlags(r->sn, DEV_FLAG_TALK);
    // The talk flag was put back by hand just before. Otherwise it would be 0 already, and the
    // check could not tell a flag left alone from one that was cleared.
    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_VOICE), 0);
    EXPECT_EQ(flags(r->sn) & (DEV_FLAG_TALK | DEV_FLAG_VOICE), DEV_FLAG_TALK);
    EXPECT_EQ(cell.opTipStates, (std::vector<char>{0, 0, 0}));
}

TEST_F(LiveCellActions, TalkRefusalsUndoTheAudioWithANotice)
{
    struct Row {
        WyvRetError answer;
        const char *notice;
    };
    const Row rows[] = {{static_cast<WyvRetError>(16), "The intercom device is busy"},
                        {static_cast<WyvRetError>(7), "Turn on intercom fail"}};
    for (const Row &row : rows) {
        // Each row gets a device of its own, SN-TALK-16 and SN-TALK-7, so no flag or recorded call
        // of the first row reaches the second.
        const auto r = running(QStringLiteral("SN-TALK-") + QString::number(int(row.answer)));
        r->scripted->script(Slot::StartTalk, {row.answer});
        IPCHelper::setDeviceFlags(r->sn, DEV_FLAG_VOICE);
        IPCHelper::clearDeviceFlags(r->sn, DEV_FLAG_VOICE);
        // The action returns 0 even though the device is going to refuse: the refusal comes back
        // later, which is why the flag, the tips and the notice are checked after a wait.
        ASSERT_EQ(r->cell->handleMenuAction(FrmVideoWidget::ACT_TALK), 0);
        ASSERT_TRUE(waitUntilPumping([&] { return (flags(r->sn) & DEV_FLAG_TALK) == 0; })) << row.notice;
        EXPECT_EQ(r->cell->opTipStates, (std::vector<char>{0, 0, 0}));
        EXPECT_TRUE(waitUntilPumping([&] { return splashShows(QString::fromUtf8(row.notice)); })) << row.notice;
        r->cell->stop();
    }
}

TEST_F(LiveCellActions, AReleaseForAnotherSerialChangesNothing)
{
    const auto r = running(QStringLiteral("SN-AUDIO-2"));
    ASSERT_EQ(r->cell->handleMenuAction(FrmVideoWidget::ACT_VOICE), 0);
    r->cell->slot_releaseAudioDevice(QStringLiteral("SN-SOMEONE-ELSE"));
    EXPECT_NE(flags(r->sn) & DEV_FLAG_VOICE, 0);
    EXPECT_EQ(r->cell->opTipStates, (std::vector<char>{0, 1, 0}));
    // The counterpart: the same call with the cell's own serial number does clear flag and tip, so
    // the call before it was ignored because of its serial number and not because the slot had
    // nothing to do.
    r->cell->slot_releaseAudioDevice(r->sn);
    EXPECT_EQ(flags(r->sn) & DEV_FLAG_VOICE, 0);
    EXPECT_EQ(r->cell->opTipStates, (std::vector<char>{0, 0, 0}));
}

TEST_F(LiveCellActions, SyncTimeAndTheWebPageOfAnIPv4Device)
{
    helpertest::UrlCatcher catcher(QStringLiteral("http"));
    std::vector<QString> syncs;
    // The connection lives as long as this object. It is declared after `syncs`, which the lambda
    // writes to, and so goes first; no signal can reach a list that is already destroyed.
    QObject guard;
    QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_sendCommand2, &guard,
                     [&](SetupCommand cmd, QVariant sn, QVariant, QVariant) {
                         if (cmd == CMD_SYNC_TIME) {
                             syncs.push_back(sn.toString());
                         }
                     });
    const auto r = running(QStringLiteral("SN-WEB-1"));
    EXPECT_EQ(r->cell->handleMenuAction(FrmVideoWidget::ACT_SYNC_TIME), 0);
    EXPECT_EQ(syncs, std::vector<QString>{r->sn});
    EXPECT_EQ(r->cell->handleMenuAction(FrmVideoWidget::ACT_REMOTE_CONFIG), 0);
    ASSERT_EQ(catcher.urls.size(), 1);
    // The host is the default address given by running(); the cell adds the port and the path of
    // the login page.
    EXPECT_EQ(catcher.urls.at(0).toString(), QStringLiteral("http://127.0.0.7:80/view/login.html"));

    // The device changes its address to a host name: no browser call, one line.
    WyvDevSrchUserData record = r->handle->getUserData();
    // Only the address changes in this copy of the record, and it takes effect with setUserData.
    // qstrncpy ends the text within the size of the array, whatever the length of the name.
    qstrncpy(record.address, "evil.example", sizeof record.address);
    r->handle->setUserData(record);
    // The log is shared by the cases of the program, so lines are counted as a difference and not
    // as a total.
    const int before = capturedLog()->count(QStringLiteral("remote config refused"));
    EXPECT_EQ(r->cell->handleMenuAction(FrmVideoWidget::ACT_REMOTE_CONFIG), -1);
    EXPECT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(capturedLog()->count(QStringLiteral("remote config refused")) - before, 1);
}

// The menu as prepared on a running cell: everything usable, the texts of
// recording, intercom and voice after the device's flags, the checks after
// the shown stream and the scale mode, the zoom text after the zoom.
TEST_F(LiveCellActions, TheMenuOfARunningCellFollowsItsState)
{
    const auto r = running(QStringLiteral("SN-MENU-RUN"));
    OpenCell &cell = *r->cell;
    cell.prepareMenu();
    EXPECT_TRUE(cell.streamTypeMenu->isEnabled());
    EXPECT_TRUE(cell.displayModeMenu->isEnabled());
    // The loop relies on the menu's ids being consecutive from ACT_MAIN_STREAM up to ACT_COUNT. An
    // action added between the two is checked here without further change.
    for (int id = FrmVideoWidget::ACT_MAIN_STREAM; id < FrmVideoWidget::ACT_COUNT; ++id) {
        EXPECT_TRUE(cell.actions.at(id)->isEnabled()) << id;
        EXPECT_TRUE(cell.actions.at(id)->isVisible()) << id;
    }
    EXPECT_EQ(cell.actions.at(FrmVideoWidget::ACT_PREVIEW)->text(), QStringLiteral("Stop Preview"));

    struct Row {
        int flags;
        const char *record;
        const char *talk;
        const char *voice;
    };
    const Row rows[] = {
        {0, "Start Record", "Turn On Intercom", "Turn On Voice"},
        {DEV_FLAG_RECORD, "Stop Record", "Turn On Intercom", "Turn On Voice"},
        {DEV_FLAG_TALK, "Start Record", "Turn Off Intercom", "Turn On Voice"},
        {DEV_FLAG_VOICE, "Start Record", "Turn On Intercom", "Turn Off Voice"},
        {DEV_FLAG_RECORD | DEV_FLAG_TALK | DEV_FLAG_VOICE, "Stop Record", "Turn Off Intercom", "Turn Off Voice"},
    };
    const int stateFlags = DEV_FLAG_RECORD | DEV_FLAG_TALK | DEV_FLAG_VOICE;
    for (const Row &row : rows) {
        // Each row starts from none of the three flags, so nothing carries over: for the third row
        // RECORD and VOICE are off again before TALK is set. DEV_FLAG_PREVIEW is not in the mask
        // and has to survive every round.
        IPCHelper::clearDeviceFlags(r->sn, stateFlags);
        if (row.flags != 0) {
            ASSERT_TRUE(IPCHelper::setDeviceFlags(r->sn, row.flags));
        }
        cell.prepareMenu();
        EXPECT_EQ(cell.actions.at(FrmVideoWidget::ACT_RECORD)->text(), QLatin1String(row.record)) << row.flags;
        EXPECT_EQ(cell.actions.at(FrmVideoWidget::ACT_TALK)->text(), QLatin1String(row.talk)) << row.flags;
        EXPECT_EQ(cell.actions.at(FrmVideoWidget::ACT_VOICE)->text(), QLatin1String(row.voice)) << row.flags;
        EXPECT_NE(flags(r->sn) & DEV_FLAG_PREVIEW, 0) << "the preview flag is left alone";
    }
    IPCHelper::clearDeviceFlags(r->sn, stateFlags);

    // Each action, then which of its exclusive group the menu checks.
    struct Check {
        FrmVideoWidget::MenuAction act;
        FrmVideoWidget::MenuAction checked;
        FrmVideoWidget::MenuAction unchecked;
    };
    // The order matters: each pair goes to the other choice and back, so both directions are seen
    // and the cell ends on the main stream and the paved display. The stream type checked after
    // the loop also shows that the display actions left the stream alone.
    const Check checks[] = {
        {FrmVideoWidget::ACT_SUB_STREAM, FrmVideoWidget::ACT_SUB_STREAM, FrmVideoWidget::ACT_MAIN_STREAM},
        {FrmVideoWidget::ACT_MAIN_STREAM, FrmVideoWidget::ACT_MAIN_STREAM, FrmVideoWidget::ACT_SUB_STREAM},
        {FrmVideoWidget::ACT_CUSTOM_DISPLAY, FrmVideoWidget::ACT_CUSTOM_DISPLAY, FrmVideoWidget::ACT_PAVED_DISPLAY},
        {FrmVideoWidget::ACT_PAVED_DISPLAY, FrmVideoWidget::ACT_PAVED_DISPLAY, FrmVideoWidget::ACT_CUSTOM_DISPLAY},
    };
    for (const Check &check : checks) {
        ASSERT_EQ(cell.handleMenuAction(check.act), 0) << check.act;
        cell.prepareMenu();
        EXPECT_TRUE(cell.actions.at(check.checked)->isChecked()) << check.act;
        EXPECT_FALSE(cell.actions.at(check.unchecked)->isChecked()) << check.act;
    }
    EXPECT_EQ(cell.getStreamType(), int(WYV_STREAM_MAIN));

    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_DIGITAL_ZOOM), 0);
    ASSERT_TRUE(cell.isDigitalZoom());
    cell.prepareMenu();
    EXPECT_EQ(cell.actions.at(FrmVideoWidget::ACT_DIGITAL_ZOOM)->text(), QStringLiteral("Disable Digital Zoom"));
    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_DIGITAL_ZOOM), 0);
    EXPECT_FALSE(cell.isDigitalZoom());
    cell.prepareMenu();
    EXPECT_EQ(cell.actions.at(FrmVideoWidget::ACT_DIGITAL_ZOOM)->text(), QStringLiteral("Enable Digital Zoom"));

    // A platform login hides time synchronisation and the web page, and only those.
    AppData::LoginMethod = 1;
    cell.prepareMenu();
    // The login method is global and goes back at once. The actions keep what prepareMenu gave
    // them, so the checks below still see the platform's menu.
    AppData::LoginMethod = 0;
    for (int id = FrmVideoWidget::ACT_MAIN_STREAM; id < FrmVideoWidget::ACT_COUNT; ++id) {
        const bool hidden = id == FrmVideoWidget::ACT_SYNC_TIME || id == FrmVideoWidget::ACT_REMOTE_CONFIG;
        EXPECT_EQ(cell.actions.at(id)->isVisible(), !hidden) << id;
        EXPECT_EQ(cell.actions.at(id)->isEnabled(), !hidden) << id << ": a hidden action is disabled as well";
    }
}

// Device addresses that are not plain names: the snapshot and the recording
// each land in one percent-encoded folder directly below their root, and
// nothing appears anywhere else.
TEST_F(LiveCellActions, AddressesWithSeparatorsStayBelowTheRoots)
{
    const struct {
        const char *address;
        const char *folder;
    } rows[] = {
        {"../../x", "%2E%2E%2F%2E%2E%2Fx"},
        {"a/b", "a%2Fb"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.address);
        ostrel_test::RecordFolders roots;
        const auto r = running(QStringLiteral("SN-PATH-%1").arg(&row - rows), QLatin1String(row.address));
        OpenCell &cell = *r->cell;
        ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_MAIN_STREAM), 0);
        ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_RECORD), 0);
        ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_SNAPSHOT), 0);
        // The file name ends in the channel number, here 0, the only channel of this device. Both
        // files need pictures that arrive after the actions, hence the feeding.
        ASSERT_TRUE(feedUntil(*r, 1, [&] {
            return hasPicture(roots.snapshots, filesBelow(roots.snapshots), QStringLiteral("_0.jpg")) &&
                   !filesBelow(roots.records).isEmpty();
        })) << filesBelow(roots.base.path()).join(QLatin1Char(' ')).toStdString();
        cell.stopRecord();
        cell.stop();

        const QString folder = QLatin1String(row.folder) + QLatin1Char('/');
        // The listing starts at the base folder, two levels above both roots. Taken as a path,
        // "../../x" below deep/records would end up as x in the base folder, which this listing
        // still covers, so the escape would show as a file outside both prefixes.
        const QStringList all = filesBelow(roots.base.path());
        // With no files at all the loop below would check nothing and the case would pass.
        ASSERT_FALSE(all.isEmpty());
        for (const QString &file : all) {
            const bool belowRecords = file.startsWith(QStringLiteral("deep/records/") + folder);
            const bool belowSnapshots = file.startsWith(QStringLiteral("deep/snapshots/") + folder);
            EXPECT_TRUE(belowRecords || belowSnapshots) << file.toStdString();
        }
    }
}

// The files below `root` whose names end in `suffix`, as absolute paths.
QStringList filesEndingIn(const QString &root, const QString &suffix)
{
    QStringList found;
    for (const QString &file : filesBelow(root)) {
        if (file.endsWith(suffix)) {
            // filesBelow gives paths relative to `root`; the root is put in front so that the
            // image and MP4 readers can open them.
            found.append(root + QLatin1Char('/') + file);
        }
    }
    return found;
}

// A two-channel device in picture-in-picture, each channel its own colour and
// size: a recording started on the running cell, then the inset swapped in.
// The snapshot is of the channel that now fills the cell; the recording stays
// on channel 0, whose thread alone records.
TEST_F(LiveCellActions, AfterAnInsetSwapTheSnapshotIsOfTheFillingChannel)
{
    fake_media::VideoSettings first;
    first.width = 64;
    first.height = 48;
    // Size and colour identify the channel from the picture itself: 64 x 48 in red is channel 0,
    // 96 x 64 in blue is channel 1, whatever the file is called.
    first.solid = fake_media::Rgb{200, 40, 40};
    fake_media::VideoSettings second;
    second.width = 96;
    second.height = 64;
    second.solid = fake_media::Rgb{40, 60, 210};
    const std::vector<fake_media::VideoSettings> channels = {first, second};

    ostrel_test::RecordFolders roots;
    const auto r = running(QStringLiteral("SN-INSET-1"), QStringLiteral("127.0.0.7"), 2);
    OpenCell &cell = *r->cell;
    cell.show();
    ASSERT_EQ(cell.insetIndex, 1);
    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_MAIN_STREAM), 0);
    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_RECORD), 0);

    // View 1 starts as the inset, and the double click on it makes it the main view. The recording
    // was asked for before this and the snapshot comes after it, which is what sets the two apart.
    QTest::mouseDClick(cell.view(1), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(cell.mainIndex, 1);
    // The filling view leaves a border of one pixel on each side: in a cell of 320 x 240 it is 318
    // x 238 at (1, 1).
    ASSERT_EQ(cell.view(1)->geometry(), QRect(1, 1, cell.width() - 2, cell.height() - 2));
    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_SNAPSHOT), 0);
    QImage shot;
    ASSERT_TRUE(feedUntil(*r, channels, [&] {
        const QStringList shots = filesEndingIn(roots.snapshots, QStringLiteral(".jpg"));
        // The file appears before its last byte is written.
        shot = shots.size() == 1 ? QImage(shots.at(0), "JPG") : QImage();
        // `shot` keeps what the last poll decoded, and that picture is checked below. It is set
        // back to a null image whenever there is not exactly one file, so a second snapshot would
        // keep the wait from ending.
        return !shot.isNull() && !filesBelow(roots.records).isEmpty();
    })) << filesBelow(roots.base.path()).join(QLatin1Char(' ')).toStdString();

    const QStringList shots = filesEndingIn(roots.snapshots, QStringLiteral(".jpg"));
    ASSERT_EQ(shots.size(), 1);
    EXPECT_TRUE(shots.at(0).endsWith(QStringLiteral("_1.jpg"))) << shots.at(0).toStdString();
    EXPECT_EQ(shot.size(), QSize(second.width, second.height));
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    // Video coding and JPEG both lose a little colour, so the centre is compared with a tolerance
    // and not for equality.
    EXPECT_TRUE(near(centre, *second.solid)) << centre.name().toStdString();

    const PtrDevLiveThrSet set = DevLiveThrSetManager::Instance()->getVideoThreadSet(r->handle);
    ASSERT_FALSE(set.isNull());
    const auto threads = set->getChannelThreads();
    ASSERT_EQ(threads.size(), 4u);  // main and sub-stream of each channel
    for (size_t i = 0; i < threads.size(); ++i) {
        // Only thread 0 may record: the recording began while channel 0 filled the cell on its
        // main stream, and the swap neither stops nor moves it.
        EXPECT_EQ(threads[i]->isRecording(AbstractVideoThread::MANUAL_RECORD), i == 0) << "thread " << i;
    }

    // Closed and renamed <start>_<end>_<channel>.mp4 at the packet after the stop.
    cell.stopRecord();
    QStringList records;
    // Feeding has to go on after the stop, because the file is finished only when another packet
    // arrives. The suffix _0 is the recorded channel, while the snapshot above ended in _1.
    ASSERT_TRUE(feedUntil(*r, channels, [&] {
        records = filesEndingIn(roots.records, QStringLiteral(".mp4"));
        return records.size() == 1 && records.at(0).endsWith(QStringLiteral("_0.mp4"));
    })) << records.join(QLatin1Char(' ')).toStdString();
    const fake_media::Mp4Report report = fake_media::checkMp4(records.at(0).toStdString());
    // A fatal check, since the lines after it use the video track; the report's own error text
    // says why there is none.
    ASSERT_NE(report.video(), nullptr) << report.error;
    // 64 x 48 shows that the file holds channel 0's pictures although channel 1 was the one on
    // view.
    EXPECT_EQ(report.video()->width, first.width);
    EXPECT_EQ(report.video()->height, first.height);
    cell.stop();
}

}  // namespace
