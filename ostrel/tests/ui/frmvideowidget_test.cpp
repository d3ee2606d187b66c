// The live cell over scripted devices behind real WyvNetDevice handles, with
// real live views and thread sets, offscreen: start refusals, the views'
// geometry and the inset swap, stream switching and preview visibility,
// stop, tip icons and alarms, the status text's pixels and drops.
#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QTimer>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "frmvideowidget_testing.h"
#include "ipc/ipchelper.h"
#include "meltra.h"
#include "movewidgethelper.h"
#include "scripted_device/scriptedstreamdevice.h"
#include "support/capturedlog.h"
#include "support/devicehandles.h"
#include "testgui/helpertest.h"
#include "testgui/pixel_checks.h"
#include "testgui/xvfbchild.h"
#include "testsupport/wait_qt.h"

namespace {

using livecell_test::Alarm;
using livecell_test::Command;
using livecell_test::HubRecorder;
using livecell_test::OpenCell;
using ostrel::testsupport::waitUntilPumping;

// One init and one release of the library enclose all tests of the program, not each test. gtest
// takes ownership of the registered object and deletes it.
class WidgetApp : public ::testing::Environment
{
public:
    // As at the client's start: thread sets are released on the manager's
    // own thread, never waited for on the GUI thread.
    void SetUp() override
    {
        // The application object comes first, so that it exists by the time the library is
        // initialised.
        helpertest::ensureApp();
        Meltra::init();
    }
    void TearDown() override { Meltra::release(); }
};
::testing::Environment *const widgetApp = ::testing::AddGlobalTestEnvironment(new WidgetApp);

// The pixel checks count this colour on the black ground that ownPaintOf lays down, so a change of
// the status text's colour has to be made here too.
const QColor kRed(QStringLiteral("#FF0000"));

// handle owns the device and scripted merely points into it. Keep the handle for as long as the
// raw pointer is used.
struct Device {
    QSharedPointer<WyvNetDevice> handle;
    ScriptedDevice *scripted = nullptr;
    QString sn;
};

// A connected scripted device of the Drevik command protocol unless told.
Device makeConnected(const QString &sn, int channels = 1, int protocol = ProtoDrevik)
{
    // With the default single channel this gives two streams, main and sub. Three channels give
    // six.
    ostrel_test::DeviceFields fields;
    fields.sn = sn;
    fields.channels = channels;
    fields.streams = 2 * channels;  // the scripted device's slots of all channels
    fields.cmdProtocol = protocol;
    Device d;
    d.handle = ostrel_test::makeDevice(fields);
    // The temporary shared pointers are gone after this statement, so the raw pointer relies on
    // the handle to keep the device alive. The cast yields null for a device of another class, and
    // the next line would then dereference it.
    d.scripted = d.handle->device().dynamicCast<ScriptedDevice>().data();
    d.scripted->connectAs(QStringLiteral("127.0.0.7"));
    d.scripted->setTransport(TransDrevik);
    // Standing answers for media start, media stop and key frame requests let a cell start, switch
    // and stop without each test scripting them.
    d.scripted->setDefault(ScriptedDevice::Slot::MediaStart, Success);
    d.scripted->setDefault(ScriptedDevice::Slot::MediaStop, Success);
    d.scripted->setDefault(ScriptedDevice::Slot::RequestVideoIFrame, Success);
    d.sn = sn;
    return d;
}

// The cell is sized and bound but neither shown nor started. EXPECT is used because gtest's ASSERT
// macros return without a value and do not compile in a function that returns one.
std::unique_ptr<OpenCell> boundCell(const Device &d, const QSize &size)
{
    auto cell = std::make_unique<OpenCell>();
    cell->resize(size);
    EXPECT_TRUE(cell->bind(d.handle));
    return cell;
}

// The running state arrives through queued signals, so the wait must pump events. A plain sleep on
// this thread would leave the state unchanged.
bool waitRunning(const OpenCell &cell)
{
    return waitUntilPumping([&] { return cell.isRunning(); });
}

// Deferred deletes of the views run in the pumping wait.
bool waitNoViews(const QWidget &cell)
{
    // Looks at the widget tree and not at channelViews: stop empties that list at once, while the
    // view widgets live on as children until their deferred delete is served.
    return waitUntilPumping([&] { return cell.findChildren<LiveVideoWidget *>().isEmpty(); });
}

// Puts the cell's log tag in front, so "dev is null" is looked up as "(frmvdwgt) dev is null", and
// counts it at the given level alone. The same words at another level do not match.
int logged(const QString &line, Logger::LogLevel level)
{
    return capturedLog()->count(QStringLiteral("(frmvdwgt) ") + line, level);
}

// Log counts in these tests are absolute, which works because SetUp empties the log. LoginMethod
// is put back on both sides, since a row that fails an ASSERT may leave it at 1.
class LiveCell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        capturedLog()->clear();
        AppData::LoginMethod = 0;
    }
    void TearDown() override { AppData::LoginMethod = 0; }
};

// ---- start refusals ----

TEST_F(LiveCell, StartRefusesWhatIsNotReady)
{
    // Binding a null handle and starting without a device are both refused, and each writes the
    // warning once, hence the count of two.
    OpenCell cell;
    EXPECT_FALSE(cell.bind(QSharedPointer<WyvNetDevice>()));
    EXPECT_FALSE(cell.start());
    EXPECT_EQ(logged(QStringLiteral("dev is null"), Logger::Warning), 2);

    // One refused start per row. A row with an empty text expects no status item at all: the
    // channel count refusals are logged as errors but show nothing in the cell.
    struct Row {
        const char *name;
        int connectStatus;
        bool platformOffline;
        int channels;  // counts the device reports
        QString text;  // status text shown, empty: none
        QString line;  // log line
        Logger::LogLevel level;
    } rows[] = {
        {"abnormal disconnect", AbnormalDisconnect, false, 1, QStringLiteral("AbnormalDisconnect"),
         QStringLiteral("start invalid st 9"), Logger::Debug},
        {"platform device offline", Connecting, true, 1, QStringLiteral("DeviceOffline"),
         QStringLiteral("start invalid st 0"), Logger::Debug},
        {"no channel", ConnectSucceed, false, 0, QString(), QStringLiteral("start channel count 0"), Logger::Error},
        {"negative count", ConnectSucceed, false, -3, QString(), QStringLiteral("start channel count -3"),
         Logger::Error},
        {"past the bound", ConnectSucceed, false, 129, QString(), QStringLiteral("start channel count 129"),
         Logger::Error},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        capturedLog()->clear();
        // The pointer difference is the row's index, giving SN-REFUSE-0 to SN-REFUSE-4. Flags and
        // the offline mark are looked up by serial number, so separate numbers keep the rows
        // apart.
        Device d = makeConnected(QStringLiteral("SN-REFUSE-%1").arg(&row - rows));
        d.scripted->setConnectStatus(static_cast<WyvChannelStatus>(row.connectStatus));
        // Zero and 129 are set as the scripted device's counts, with two streams per channel in
        // total. The negative count is written into the handle's user record instead.
        if (row.channels >= 0) {
            d.scripted->setCounts(row.channels, 2, row.channels * 2);
        } else {
            WyvDevSrchUserData record = d.handle->getUserData();
            record.channelNum = row.channels;
            d.handle->setUserData(record);
        }
        // The offline refusal needs both the platform login and the offline mark. Both are written
        // for every row, so the second row's values do not carry over into the third.
        AppData::LoginMethod = row.platformOffline ? 1 : 0;
        IPCHelper::setCloudDeviceOffline(d.sn, row.platformOffline);
        OpenCell refused;
        ASSERT_TRUE(refused.bind(d.handle));
        HubRecorder hub;
        EXPECT_FALSE(refused.start());
        EXPECT_EQ(logged(row.line, row.level), 1);
        // A refused start must leave no trace: no views, no preview flag and no notice on the hub
        // that the preview changed.
        EXPECT_FALSE(refused.started);
        EXPECT_TRUE(refused.channelViews.isEmpty());
        EXPECT_EQ(IPCHelper::getDeviceFlags(d.sn) & DEV_FLAG_PREVIEW, 0);
        EXPECT_TRUE(hub.previewChanges.empty());
        if (row.text.isEmpty()) {
            EXPECT_TRUE(refused.osdItems.isEmpty());
        } else {
            ASSERT_EQ(refused.osdItems.size(), 1);
            EXPECT_EQ(refused.osdItems.at(0).text, row.text);
            // Position 4 is the centre of the cell, see TextAndImagePositions.
            EXPECT_EQ(refused.osdItems.at(0).position, 4);
            EXPECT_TRUE(refused.osdItems.at(0).visible);
        }
    }
}

// Start first asks for every stream to be opened and then looks at their states. One stream that
// is still opening is enough to refuse the start, yet the requests stand.
TEST_F(LiveCell, TolvanStreamsAreOpenedBeforeTheirSummaryIsChecked)
{
    ScriptedStreamDevice *streams = nullptr;
    ostrel_test::DeviceFields fields;
    fields.sn = QStringLiteral("SN-TOLVAN");
    fields.channels = 2;
    fields.streams = 4;
    const QSharedPointer<WyvNetDevice> device = ostrel_test::makeStreamDevice(fields, &streams);
    streams->connectAs(QStringLiteral("127.0.0.8"));
    streams->setTransport(TransTolvan);
    // Just the last stream, channel 1 stream 1, is still opening, so a check that looked at the
    // first stream or channel alone would let the start through.
    streams->setStreamStatusOf(1, 1, StreamOpening);

    OpenCell cell;
    ASSERT_TRUE(cell.bind(device));
    HubRecorder hub;
    EXPECT_FALSE(cell.start());
    // The fields are command, serial number, channel and stream. Two channels with two streams
    // give four requests, channel by channel. As the whole list is compared, a close request after
    // them would fail the test too.
    const std::vector<Command> expected = {{CMD_OPEN_STREAM, fields.sn, 0, 0},
                                           {CMD_OPEN_STREAM, fields.sn, 0, 1},
                                           {CMD_OPEN_STREAM, fields.sn, 1, 0},
                                           {CMD_OPEN_STREAM, fields.sn, 1, 1}};
    EXPECT_EQ(hub.commands, expected) << "opened, and not withdrawn";
    ASSERT_EQ(cell.osdItems.size(), 1);
    // The text names the state of the stream that held the start back.
    EXPECT_EQ(cell.osdItems.at(0).text, IPCHelper::getChannelStatusText(StreamOpening));
    EXPECT_TRUE(cell.channelViews.isEmpty());
}

TEST_F(LiveCell, AViewThatCannotStartUndoesTheWholeStart)
{
    Device d = makeConnected(QStringLiteral("SN-MISMATCH"));
    d.scripted->setCounts(1, 2, 3);  // the record claims a stream the thread set does not have
    OpenCell cell;
    cell.resize(600, 400);
    ASSERT_TRUE(cell.bind(d.handle));
    HubRecorder hub;
    EXPECT_FALSE(cell.start());
    EXPECT_EQ(logged(QStringLiteral("throw err 2"), Logger::Error), 1);
    // The failure comes after views were created, so start has to take back everything it built:
    // the lists, the current view, the main index and the stream type. The device stays bound and
    // no preview notice is sent.
    EXPECT_TRUE(cell.channelViews.isEmpty());
    EXPECT_TRUE(cell.moveHelpers.isEmpty());
    EXPECT_TRUE(cell.currentView.isNull());
    EXPECT_EQ(cell.mainIndex, -1);
    EXPECT_EQ(cell.getStreamType(), -1);
    EXPECT_TRUE(cell.hasDevice());
    EXPECT_FALSE(cell.started);
    EXPECT_TRUE(hub.previewChanges.empty());
    // The lists are empty at once, but the view widgets go through a deferred delete and need the
    // event loop to disappear.
    EXPECT_TRUE(waitNoViews(cell));
}

// ---- geometry ----

TEST_F(LiveCell, ViewsFillTheCellAndInsetsTakeAThird)
{
    // An inset index is kept with exactly two channels. With three, both extra views get a move
    // helper but there is no single inset, so a double click does not swap and a resize leaves
    // them at their old size.
    struct Row {
        int channels;
        int insetIndex;
        int helpers;
        bool swaps;
        QRect insetAfterResize;  // channel 1, cell 900 x 600
    } rows[] = {
        {1, -1, 0, false, QRect()},
        {2, 1, 1, true, QRect(1, 1, 299, 199)},
        {3, -1, 2, false, QRect(1, 1, 199, 133)},
    };
    // The main view is the cell less a border of 1 on each side: 600 x 400 gives 598 x 398. An
    // inset is a third of that, rounded: 598 / 3 = 199.3 gives 199 and 398 / 3 = 132.7 gives 133.
    const QRect full(1, 1, 598, 398);
    const QRect third(1, 1, 199, 133);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.channels);
        Device d = makeConnected(QStringLiteral("SN-GEOM-%1").arg(row.channels), row.channels);
        OpenCell cell;
        cell.resize(600, 400);
        cell.show();
        ASSERT_TRUE(cell.bind(d.handle));
        ASSERT_TRUE(cell.start());
        ASSERT_EQ(cell.channelViews.size(), row.channels);
        EXPECT_EQ(cell.mainIndex, 0);
        EXPECT_EQ(cell.insetIndex, row.insetIndex);
        EXPECT_EQ(cell.moveHelpers.size(), row.helpers);
        EXPECT_EQ(cell.view(0)->geometry(), full);
        for (int c = 1; c < row.channels; ++c) {
            // With three channels both insets start in the same rectangle, one on top of the
            // other.
            EXPECT_EQ(cell.view(c)->geometry(), third) << "channel " << c;
        }
        EXPECT_EQ(cell.currentView.data(), cell.view(0));

        if (row.channels > 1) {
            // A double click on the inset exchanges the two views' places and indices. The current
            // view does not follow: it stays with channel 0 even while that channel is the inset.
            QTest::mouseDClick(cell.view(1), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
            if (row.swaps) {
                EXPECT_EQ(cell.mainIndex, 1);
                EXPECT_EQ(cell.insetIndex, 0);
                EXPECT_EQ(cell.view(1)->geometry(), full);
                EXPECT_EQ(cell.view(0)->geometry(), third);
                EXPECT_EQ(cell.moveHelpers.size(), 1);
                EXPECT_EQ(cell.currentView.data(), cell.view(0)) << "channel 0 stays the current view";
                // Swapping back also proves that the exchange works from channel 0, and it puts
                // channel 0 in the main place again, which the resize check below relies on.
                QTest::mouseDClick(cell.view(0), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
                EXPECT_EQ(cell.mainIndex, 0);
                EXPECT_EQ(cell.view(0)->geometry(), full);
            } else {
                EXPECT_EQ(cell.mainIndex, 0);
                EXPECT_EQ(cell.view(1)->geometry(), third);
            }
        }

        cell.resize(900, 600);
        EXPECT_EQ(cell.view(0)->geometry(), QRect(1, 1, 898, 598));
        if (row.channels > 1) {
            // At 900 x 600 the main view is 898 x 598, so the inset of a two-channel cell becomes
            // 299 x 199. The insets of a three-channel cell keep 199 x 133.
            EXPECT_EQ(cell.view(1)->geometry(), row.insetAfterResize);
        }
        cell.stop();
        cell.unbind();
    }
}

// ---- streams and visibility ----

TEST_F(LiveCell, SwitchingTheStreamReplaysAndAsksForAKeyFrame)
{
    Device d = makeConnected(QStringLiteral("SN-SWITCH"));
    const std::unique_ptr<OpenCell> owned = boundCell(d, QSize(320, 240));
    OpenCell &cell = *owned;
    HubRecorder hub;
    ASSERT_TRUE(cell.start());
    EXPECT_EQ(hub.previewChanges, std::vector<QString>{d.sn});
    EXPECT_NE(IPCHelper::getDeviceFlags(d.sn) & DEV_FLAG_PREVIEW, 0);
    // Start runs the views without choosing a stream: the type stays -1 and nothing counts as
    // previewed until a stream is switched on.
    EXPECT_EQ(cell.getStreamType(), -1);
    EXPECT_FALSE(cell.previewVisible);
    // The switch below shows the preview, and showing is refused while a view is not running, as
    // ShowingStopsAtAViewThatIsNotRunning checks.
    ASSERT_TRUE(waitRunning(cell));

    cell.switchStream(WYV_STREAM_SUB, true);
    // Channel 0, stream 1. A decoder can begin a new stream only at a key frame, so the switch
    // asks for one instead of waiting for the next.
    const std::vector<Command> keyFrame = {{CMD_REQUEST_I_FRAME, d.sn, 0, 1}};
    EXPECT_EQ(hub.commands, keyFrame);
    EXPECT_EQ(cell.getStreamType(), 1);
    EXPECT_TRUE(cell.previewVisible);
    const PtrDevLiveThrSet set = DevLiveThrSetManager::Instance()->getVideoThreadSet(d.handle);
    ASSERT_FALSE(set.isNull());
    // Thread 1 of the set carries the sub-stream. Comparing the thread pointers shows that the
    // view really changed its source and not just the cell's stream number.
    EXPECT_EQ(livecell_test::ViewAccess::shown(cell.view(0)), set->getChannelThreads().at(1).data()) << "the sub-stream is displayed";

    cell.switchStream(WYV_STREAM_SUB, true);
    EXPECT_EQ(hub.commands, keyFrame) << "the same stream again does nothing";

    cell.setDigitalZoom(true);
    // With false as the second argument the call hides the preview and ends the digital zoom. The
    // requested stream is not taken over: the type stays 1 and no key frame is asked for.
    cell.switchStream(WYV_STREAM_MAIN, false);
    EXPECT_FALSE(cell.isDigitalZoom());
    EXPECT_FALSE(cell.previewVisible);
    EXPECT_EQ(cell.getStreamType(), 1);
    EXPECT_EQ(hub.commands, keyFrame);

    capturedLog()->clear();
    cell.setPreviewVisible(true);
    EXPECT_TRUE(cell.previewVisible);
    // Emits the daily signal by hand. The line carries the address given to connectAs in
    // makeConnected, and the log was cleared just before, so the count of one belongs to this
    // signal.
    AppEvent::Instance()->sig_dailyLogTimeout();
    EXPECT_EQ(logged(QStringLiteral("video preview --> 127.0.0.7:1"), Logger::Info), 1);
    cell.stop();
}

TEST_F(LiveCell, ACloudCellDisplaysItsOneStreamAndAsksForTheQuality)
{
    Device d = makeConnected(QStringLiteral("SN-CLOUD"), 1, ProtoQorv);
    d.scripted->setTransport(TransQorv);
    OpenCell cell;
    ASSERT_TRUE(cell.bind(d.handle));
    EXPECT_FALSE(d.scripted->hasAlarmCallback(0)) << "alarm callbacks are for Drevik devices";
    ASSERT_TRUE(cell.start());
    ASSERT_TRUE(waitRunning(cell));
    // Created after the start, so that the list holds what the switch sends and nothing earlier.
    HubRecorder hub;
    cell.switchStream(WYV_STREAM_SUB, true);
    // The quality request comes before the key frame request, so the order of the two is checked
    // as well. The stream number 1 travels in the commands, while the view goes on showing thread
    // 0.
    const std::vector<Command> expected = {{CMD_SET_VIDEO_QOS, d.sn, 0, 1}, {CMD_REQUEST_I_FRAME, d.sn, 0, 1}};
    EXPECT_EQ(hub.commands, expected);
    const PtrDevLiveThrSet set = DevLiveThrSetManager::Instance()->getVideoThreadSet(d.handle);
    ASSERT_FALSE(set.isNull());
    EXPECT_EQ(livecell_test::ViewAccess::shown(cell.view(0)), set->getChannelThreads().at(0).data()) << "stream 0 is displayed";
    cell.stop();
}

TEST_F(LiveCell, ShowingStopsAtAViewThatIsNotRunning)
{
    Device d = makeConnected(QStringLiteral("SN-NOTRUN"));
    OpenCell cell;
    ASSERT_TRUE(cell.bind(d.handle));
    ASSERT_TRUE(cell.start());
    // The views learn that their threads run from queued signals not yet served.
    ASSERT_FALSE(cell.view(0)->getIsRunning());
    HubRecorder hub;
    // No events may be pumped between start and this call. Pumping would serve the queued signals,
    // the view would count as running and the refusal would not be reached.
    cell.setPreviewVisible(true);
    EXPECT_FALSE(cell.previewVisible);
    EXPECT_EQ(logged(QStringLiteral("video wgt is not running"), Logger::Warning), 1);
    EXPECT_TRUE(hub.commands.empty());

    ASSERT_TRUE(waitRunning(cell));
    cell.setPreviewVisible(true);
    EXPECT_TRUE(cell.previewVisible);
    // No stream has been chosen yet, so the request carries -1, the stream type a cell has after
    // start.
    EXPECT_EQ(hub.commands, (std::vector<Command>{{CMD_REQUEST_I_FRAME, d.sn, 0, -1}}));
    cell.setPreviewVisible(false);
    EXPECT_FALSE(cell.previewVisible);
    cell.stop();
}

TEST_F(LiveCell, StopClearsTheRunStateAndClosesTolvanStreams)
{
    ScriptedStreamDevice *streams = nullptr;
    ostrel_test::DeviceFields fields;
    fields.sn = QStringLiteral("SN-STOP");
    const QSharedPointer<WyvNetDevice> device = ostrel_test::makeStreamDevice(fields, &streams);
    streams->connectAs(QStringLiteral("127.0.0.9"));
    streams->setDefault(ScriptedDevice::Slot::MediaStart, Success);
    streams->setDefault(ScriptedDevice::Slot::MediaStop, Success);
    streams->setTransport(TransTolvan);

    OpenCell cell;
    ASSERT_TRUE(cell.bind(device));
    ASSERT_TRUE(cell.start());
    // Start itself has set the preview flag. These three are added so that the zero after stop
    // shows all four cleared, not just the one the cell set.
    IPCHelper::setDeviceFlags(fields.sn, DEV_FLAG_RECORD | DEV_FLAG_TALK | DEV_FLAG_VOICE);
    // Listening starts after the streams were opened, so the list below holds close requests
    // alone.
    HubRecorder hub;
    cell.stop();
    EXPECT_EQ(IPCHelper::getDeviceFlags(fields.sn), 0);
    EXPECT_EQ(hub.previewChanges, std::vector<QString>{fields.sn});
    // A device with the default fields has one channel with two streams, so stop closes (0, 0) and
    // (0, 1).
    const std::vector<Command> closed = {{CMD_CLOSE_STREAM, fields.sn, 0, 0}, {CMD_CLOSE_STREAM, fields.sn, 0, 1}};
    EXPECT_EQ(hub.commands, closed);
    EXPECT_FALSE(cell.started);
    EXPECT_TRUE(cell.channelViews.isEmpty());
    EXPECT_EQ(cell.getStreamType(), -1);
    EXPECT_TRUE(cell.hasDevice());

    // The second stop finds the cell not started and must not close the streams again.
    cell.stop();
    EXPECT_EQ(hub.commands.size(), closed.size()) << "a stopped cell stops no more";
    EXPECT_TRUE(waitNoViews(cell));
}

// The panel stops a bound cell that does not play while the device's preview
// flag is set, so that a later tick opens it again: the flag must go.
TEST_F(LiveCell, StopOnABoundCellThatDoesNotPlayClearsTheFlagsLeftBehind)
{
    Device d = makeConnected(QStringLiteral("SN-STOP-IDLE"));
    OpenCell cell;
    ASSERT_TRUE(cell.bind(d.handle));
    ASSERT_TRUE(cell.start());
    ASSERT_TRUE(waitRunning(cell));
    cell.stop();
    // A run flag set again while nothing of the cell runs (as a start that
    // is undone leaves it).
    IPCHelper::setDeviceFlags(d.sn, DEV_FLAG_PREVIEW | DEV_FLAG_RECORD);
    // A precondition of what follows: the cell has to take the path of a stop without a start,
    // otherwise the ordinary stop would clear the flags.
    ASSERT_FALSE(cell.started);
    HubRecorder hub;
    cell.stop();
    EXPECT_EQ(IPCHelper::getDeviceFlags(d.sn), 0);
    // The notice goes out because the flags changed. The stop after it finds them at 0 already and
    // adds none, so listeners are not told twice.
    EXPECT_EQ(hub.previewChanges, std::vector<QString>{d.sn});
    EXPECT_TRUE(hub.commands.empty()) << "nothing of the cell was open";
    EXPECT_TRUE(cell.hasDevice());
    cell.stop();
    EXPECT_EQ(hub.previewChanges.size(), 1u) << "no notice without a change";
    EXPECT_TRUE(cell.start()) << "and the cell opens again";
    EXPECT_NE(IPCHelper::getDeviceFlags(d.sn) & DEV_FLAG_PREVIEW, 0);
    cell.stop();
    EXPECT_TRUE(waitNoViews(cell));
}

// ---- tips ----

QLabel *labelOf(const QList<QLabel *> &labels, const char *icon)
{
    // Labels are recognised by the icon path in their style sheet. The first match is returned, or
    // null when no label has it.
    for (QLabel *label : labels) {
        if (label->styleSheet().contains(QLatin1String(icon))) {
            return label;
        }
    }
    return nullptr;
}

// Reads the whole configuration, changes two values and writes it back, so other settings survive.
// The configuration is process-wide: the tests that use this end by setting position 1 with alarms
// shown.
void setTipConfig(int position, bool showAlarms)
{
    SystemConfig config = AppData::systemConfig();
    config.stateHint.HintPosition = position;
    config.others.ShowAlarmHint = showAlarms;
    AppData::setSystemConfig(config);
}

// The icon is 22 x 22 and sits 5 from the edges: 600 - 22 - 5 = 573 and 400 - 22 - 5 = 373.
// Positions run top left, top right, bottom left, bottom right. The status text numbers its
// corners differently, with 1 at the bottom left.
TEST_F(LiveCell, TipIconsSitInTheChosenCorner)
{
    struct Row {
        int position;
        QPoint corner;  // of the recording icon, cell 600 x 400
    } rows[] = {
        {0, QPoint(5, 5)}, {1, QPoint(573, 5)}, {2, QPoint(5, 373)}, {3, QPoint(573, 373)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.position);
        for (bool throughHub : {false, true}) {
            // For the hub case the configuration names another corner first, for instance 0 when 3
            // is expected. The icon can then reach the expected corner only through the signal.
            setTipConfig(throughHub ? (row.position + 1) % 4 : row.position, true);
            OpenCell cell;
            cell.resize(600, 400);
            cell.show();
            if (throughHub) {
                AppEvent::Instance()->sig_notifyTipsPosition(row.position);
            }
            cell.setOpTip(0, true);
            ASSERT_TRUE(waitUntilPumping([&] { return cell.opTipLabels.at(0)->pos() == row.corner; }))
                << "at " << cell.opTipLabels.at(0)->x() << "," << cell.opTipLabels.at(0)->y();
            EXPECT_EQ(cell.opTipLabels.at(0)->size(), QSize(22, 22));
        }
    }
    setTipConfig(1, true);
}

TEST_F(LiveCell, OperationTipsShowOnlyWhileEnabled)
{
    OpenCell cell;
    // Needed for the checks below: a child of a hidden widget reports itself as not visible
    // whatever its own state is.
    cell.show();
    ASSERT_EQ(cell.opTipLabels.size(), 3);
    ASSERT_NE(labelOf(cell.opTipLabels, ":/primary/st-record.svg"), nullptr);
    ASSERT_NE(labelOf(cell.opTipLabels, ":/primary/st-phone.svg"), nullptr);
    ASSERT_NE(labelOf(cell.opTipLabels, ":/primary/st-mic.svg"), nullptr);
    AppEvent::Instance()->sig_notifyOpTipsEnabled(false);
    // The state is remembered while tips are disabled, so enabling them shows this icon without a
    // second setOpTip, and shows no icon whose state is off.
    cell.setOpTip(1, true);
    EXPECT_FALSE(cell.opTipLabels.at(1)->isVisible());
    AppEvent::Instance()->sig_notifyOpTipsEnabled(true);
    EXPECT_TRUE(cell.opTipLabels.at(1)->isVisible());
    EXPECT_FALSE(cell.opTipLabels.at(0)->isVisible());
    cell.setOpTip(1, false);
    EXPECT_FALSE(cell.opTipLabels.at(1)->isVisible());
}

// Raises an alarm on the scripted device from a thread of its own, as the
// device library does.
bool raiseFromDeviceThread(ScriptedDevice *device, int type, int status)
{
    // The join makes the result readable here and means the device's callback has finished. The
    // cell reacts through a queued call, so callers must still pump events before they look at it.
    bool raised = false;
    std::thread([&] { raised = device->raiseAlarm(0, WyvIPCAlarm{type, status}); }).join();
    return raised;
}

TEST_F(LiveCell, AlarmsShowTheirTipsWhileStarted)
{
    const char *icons[] = {":/primary/st-motion_alarm.svg", ":/primary/st-io_alarm.svg",
                           ":/primary/st-human_alarm.svg", ":/primary/st-voice_alarm.svg"};
    Device d = makeConnected(QStringLiteral("SN-ALARM"));
    OpenCell cell;
    cell.show();
    for (int i = 0; i < 4; ++i) {
        // The alarm type is the index of the label, so the order of the labels has to match: 0
        // motion, 1 io, 2 human, 3 voice.
        ASSERT_EQ(labelOf(cell.alarmTipLabels, icons[i]), cell.alarmTipLabels.at(i));
    }
    ASSERT_TRUE(cell.bind(d.handle));
    // The callback is installed by bind, not by start. Alarms can therefore arrive at a cell that
    // is not started, and the cell has to drop them.
    ASSERT_TRUE(d.scripted->hasAlarmCallback(0));
    HubRecorder hub;

    // Raised before start but served after it, since events are first pumped below. That the cell
    // has started by then must not make the old alarm count.
    ASSERT_TRUE(raiseFromDeviceThread(d.scripted, 0, 1));
    ASSERT_TRUE(cell.start());
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub.alarms.empty()) << "an alarm before start";
    EXPECT_FALSE(cell.alarmTipLabels.at(0)->isVisible());

    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(raiseFromDeviceThread(d.scripted, type, 1));
        ASSERT_TRUE(waitUntilPumping([&] { return cell.alarmTipLabels.at(type)->isVisible(); }));
        // The tip and the hub notice are waited for one by one, so the test does not depend on
        // which of them comes first.
        ASSERT_TRUE(waitUntilPumping([&] { return !hub.alarms.empty(); }));
        EXPECT_EQ(hub.alarms.back(), (Alarm{d.sn, type, 1}));
        ASSERT_TRUE(raiseFromDeviceThread(d.scripted, type, 0));
        ASSERT_TRUE(waitUntilPumping([&] { return !cell.alarmTipLabels.at(type)->isVisible(); }));
        ASSERT_TRUE(waitUntilPumping([&] { return hub.alarms.back() == (Alarm{d.sn, type, 0}); }));
    }
    const size_t heard = hub.alarms.size();
    // The states and labels have four entries. Types past the end, below zero and very large must
    // all be ignored, not used as an index.
    for (int type : {4, 7, -1, 1 << 30}) {
        ASSERT_TRUE(raiseFromDeviceThread(d.scripted, type, 1));
    }
    // This valid alarm also serves as a marker. Queued calls arrive in order, so once its tip
    // shows, the four before it have been served, and a count of exactly heard + 1 proves they
    // were ignored.
    ASSERT_TRUE(raiseFromDeviceThread(d.scripted, 2, -5));  // any status but 0 is on
    ASSERT_TRUE(waitUntilPumping([&] { return cell.alarmTipLabels.at(2)->isVisible(); }));
    EXPECT_EQ(hub.alarms.size(), heard + 1) << "other types are ignored";
    // The status is stored as 0 or 1: -5 becomes 1.
    EXPECT_EQ(cell.alarmTipStates, (std::vector<char>{0, 0, 1, 0}));

    cell.stop();
    EXPECT_FALSE(cell.alarmTipLabels.at(2)->isVisible());
    // Stop leaves the callback installed, so the device still delivers this alarm, but the stopped
    // cell neither passes it on nor keeps a state. The callback goes with unbind.
    ASSERT_TRUE(raiseFromDeviceThread(d.scripted, 1, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(hub.alarms.size(), heard + 1) << "an alarm after stop";
    EXPECT_EQ(cell.alarmTipStates, (std::vector<char>{0, 0, 0, 0}));

    cell.unbind();
    EXPECT_FALSE(d.scripted->hasAlarmCallback(0));
}

TEST_F(LiveCell, AlarmsHeldBackWhileDisabledAppearWhenEnabled)
{
    // Set before the cell is made, so the cell starts out with alarm tips disabled.
    setTipConfig(1, false);
    Device d = makeConnected(QStringLiteral("SN-HELD"));
    OpenCell cell;
    cell.show();
    ASSERT_TRUE(cell.bind(d.handle));
    ASSERT_TRUE(cell.start());
    ASSERT_TRUE(raiseFromDeviceThread(d.scripted, 3, 1));
    // The state has to be waited for first. Checked at once, the hidden label would prove nothing,
    // as the alarm might still be in the queue.
    ASSERT_TRUE(waitUntilPumping([&] { return cell.alarmTipStates[3] == 1; }));
    EXPECT_FALSE(cell.alarmTipLabels.at(3)->isVisible());
    // Enabling shows the alarm from the kept state, with no new alarm from the device. Type 0,
    // whose state is off, stays hidden.
    AppEvent::Instance()->sig_notifyAlarmTipsEnabed(true);
    EXPECT_TRUE(cell.alarmTipLabels.at(3)->isVisible());
    EXPECT_FALSE(cell.alarmTipLabels.at(0)->isVisible());
    cell.stop();
    setTipConfig(1, true);
}

// An alarm queued just before an unbind must not reach the cell once it
// serves another device.
TEST_F(LiveCell, AnAlarmQueuedBeforeUnbindIsDropped)
{
    Device first = makeConnected(QStringLiteral("SN-FIRST"));
    Device second = makeConnected(QStringLiteral("SN-SECOND"));
    OpenCell cell;
    cell.show();
    ASSERT_TRUE(cell.bind(first.handle));
    ASSERT_TRUE(cell.start());
    ASSERT_TRUE(raiseFromDeviceThread(first.scripted, 0, 1));  // queued, not yet served
    // No events are pumped from the alarm to the second bind, so the first device's call is still
    // in the queue when the cell changes hands.
    cell.stop();
    cell.unbind();
    ASSERT_TRUE(cell.bind(second.handle));
    ASSERT_TRUE(cell.start());
    HubRecorder hub;
    // A different type and a later place in the queue: when tip 1 shows, the older call for type 0
    // has had its turn, and its missing tip means that it was dropped.
    ASSERT_TRUE(raiseFromDeviceThread(second.scripted, 1, 1));
    ASSERT_TRUE(waitUntilPumping([&] { return cell.alarmTipLabels.at(1)->isVisible(); }));
    EXPECT_FALSE(cell.alarmTipLabels.at(0)->isVisible()) << "the first device's alarm reached the cell";
    EXPECT_EQ(cell.alarmTipStates[0], 0);
    cell.stop();
}

TEST_F(LiveCell, ACellDeletedWithAlarmsInFlightIsNotReached)
{
    Device d = makeConnected(QStringLiteral("SN-GONE"));
    auto *cell = new OpenCell;
    ASSERT_TRUE(cell->bind(d.handle));
    ASSERT_TRUE(cell->start());
    ASSERT_TRUE(raiseFromDeviceThread(d.scripted, 0, 1));
    // Deleted while still started and bound, so the destructor alone has to remove the callback
    // and clear the preview flag. Without the first, the device could call into a destroyed cell.
    delete cell;
    EXPECT_FALSE(d.scripted->hasAlarmCallback(0));
    EXPECT_EQ(IPCHelper::getDeviceFlags(d.sn) & DEV_FLAG_PREVIEW, 0);
    QCoreApplication::processEvents();  // the queued call went with the cell
}

// ---- status text ----

QImage grabOf(QWidget &cell)
{
    return cell.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The cell without its children, as its own paint leaves it.
QImage ownPaintOf(QWidget &cell)
{
    // The flags leave out DrawChildren, which render would include by default, so views and tip
    // labels cannot cover or add pixels. The fill gives a known ground, and the cell need not be
    // shown.
    QImage image(cell.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    cell.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// Builds a status item. In these tests format 0 paints the text, 1 to 3 paint the clock and 4
// paints the image. The text "HH" is set in every case, so a wrong choice of format would leave
// red pixels.
OsdInfo item(const QString &name, int format, int position, int fontSize = 40)
{
    OsdInfo osd;
    osd.name = name;
    osd.text = QStringLiteral("HH");
    osd.format = format;
    osd.position = position;
    osd.fontSize = fontSize;
    return osd;
}

TEST_F(LiveCell, TheStatusTextIsPaintedRedInTheCentre)
{
    Device d = makeConnected(QStringLiteral("SN-OSD"));
    OpenCell cell;
    cell.resize(300, 200);
    cell.setOsdText(QStringLiteral("ignored"));
    EXPECT_TRUE(cell.osdItems.isEmpty()) << "no device, no text";
    ASSERT_TRUE(cell.bind(d.handle));
    cell.setOsdText(QStringLiteral("HHHHHHHH"));
    QImage shot = ownPaintOf(cell);
    // The rectangle runs from (90, 85) and is 120 x 30, around the middle of the 300 x 200 cell.
    // Red inside it and none outside proves both the colour and the place.
    const QRect centre(150 - 60, 100 - 15, 120, 30);
    EXPECT_GT(helpertest::countPixels(shot, centre, kRed), 0);
    EXPECT_EQ(helpertest::countPixelsOutside(shot, centre, kRed), 0);

    // A long text is clipped to the area: the cell less border and 5.
    WidgetPara para = cell.getWidgetPara();
    // Border 10 plus 5 leaves 15 on each side: 300 - 30 = 270 and 200 - 30 = 170. The 400 letters
    // are far wider than that, so the check outside the area would catch text that is not clipped.
    para.borderWidth = 10;
    cell.setWidgetPara(para);
    cell.setOsdText(QString(400, QLatin1Char('H')));
    shot = ownPaintOf(cell);
    EXPECT_GT(helpertest::countPixels(shot, QRect(15, 15, 270, 170), kRed), 0);
    EXPECT_EQ(helpertest::countPixelsOutside(shot, QRect(15, 15, 270, 170), kRed), 0);

    cell.unbind();
    EXPECT_EQ(helpertest::countPixels(ownPaintOf(cell), cell.rect(), kRed), 0) << "unbind hides the text";
}

TEST_F(LiveCell, TextAndImagePositions)
{
    Device d = makeConnected(QStringLiteral("SN-POS"));
    const std::unique_ptr<OpenCell> owned = boundCell(d, QSize(300, 200));
    OpenCell &cell = *owned;
    // Area: (5, 5) to (295, 195).
    struct Row {
        // 0 is top left, 1 bottom left, 2 top right, 3 bottom right, 4 the centre, and 255 uses
        // the item's own point.
        int position;
        // The corner rectangles are quarters of the 290 x 190 area, 145 x 95 each. For 255 the
        // rectangle reaches from above the point (40, 50) to a little below it, since text is
        // drawn up from a baseline.
        QRect text;   // where a text may be
        // 270 is 290 - 20 and 180 is 190 - 10, the area's size less the image's. The centre, (135,
        // 90), is half of each. For 255 the item's point is the image's corner.
        QPoint image; // top-left corner of a 20 x 10 image
    } rows[] = {
        {0, QRect(5, 5, 145, 95), QPoint(5, 5)},
        {1, QRect(5, 100, 145, 95), QPoint(5, 180)},
        {2, QRect(150, 5, 145, 95), QPoint(270, 5)},
        {3, QRect(150, 100, 145, 95), QPoint(270, 180)},
        {4, QRect(100, 60, 100, 80), QPoint(135, 90)},
        {255, QRect(40, 0, 100, 60), QPoint(40, 50)},
    };
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.position);
        // Each picture may hold a single item. One left from the text or the previous row would
        // show up in the count outside the rectangle.
        cell.clearOsd();
        OsdInfo text = item(QStringLiteral("t"), 0, row.position);
        text.point = QPoint(40, 50);
        cell.appendOsd(text);
        QImage shot = ownPaintOf(cell);
        EXPECT_GT(helpertest::countPixels(shot, row.text, kRed), 0);
        EXPECT_EQ(helpertest::countPixelsOutside(shot, row.text, kRed), 0);

        cell.clearOsd();
        OsdInfo image = item(QStringLiteral("i"), 4, row.position);
        image.image = picture;
        image.point = QPoint(40, 50);
        cell.appendOsd(image);
        shot = ownPaintOf(cell);
        // 20 x 10 makes 200 pixels, so the image must be painted whole, in its own size and in
        // exactly this place.
        EXPECT_EQ(helpertest::countPixels(shot, QRect(row.image, QSize(20, 10)), Qt::green), 200);
        EXPECT_EQ(helpertest::countPixelsOutside(shot, QRect(row.image, QSize(20, 10)), Qt::green), 0);
    }
    cell.clearOsd();
    // Position 77 is none of those in the table. The second item asks for an image but carries
    // none, and its "HH" must not be painted instead.
    cell.appendOsd(item(QStringLiteral("odd"), 0, 77));
    cell.appendOsd(item(QStringLiteral("none"), 4, 4));
    EXPECT_EQ(helpertest::countPixels(ownPaintOf(cell), cell.rect(), kRed), 0) << "positions that name no place";
}

TEST_F(LiveCell, DateAndTimeFormatsPaintTheClock)
{
    Device d = makeConnected(QStringLiteral("SN-CLOCK"));
    const std::unique_ptr<OpenCell> owned = boundCell(d, QSize(600, 200));
    OpenCell &cell = *owned;
    // Formats 1, 2 and 3 stand for date, time and both, so the pattern is found at format - 1.
    const char *patterns[] = {"yyyy-MM-dd", "HH:mm:ss", "yyyy-MM-dd HH:mm:ss"};
    for (int format = 1; format <= 3; ++format) {
        SCOPED_TRACE(format);
        // Both pictures within one second of the clock.
        ASSERT_TRUE(waitUntilPumping([&] {
            const QString before = QDateTime::currentDateTime().toString(QLatin1String(patterns[format - 1]));
            cell.clearOsd();
            // The clock item is painted first, then a plain text item with the same place and font
            // that spells out the expected time. Equal pictures mean an equal text, without
            // reading any letters.
            cell.appendOsd(item(QStringLiteral("clock"), format, 4, 30));
            const QImage clock = ownPaintOf(cell);
            cell.clearOsd();
            OsdInfo plain = item(QStringLiteral("clock"), 0, 4, 30);
            plain.text = before;
            cell.appendOsd(plain);
            const QImage expected = ownPaintOf(cell);
            const QString after = QDateTime::currentDateTime().toString(QLatin1String(patterns[format - 1]));
            // If the second changes between the two readings, before and after differ and the wait
            // tries again, so a tick in the middle cannot fail the test.
            return before == after && clock == expected;
        }));
    }
}

TEST_F(LiveCell, NoStatusTextIsPaintedWhileViewsExist)
{
    Device d = makeConnected(QStringLiteral("SN-HIDDEN"));
    const std::unique_ptr<OpenCell> owned = boundCell(d, QSize(300, 200));
    OpenCell &cell = *owned;
    ASSERT_TRUE(cell.start());
    // The item is accepted and kept while views exist, it is just not painted. That is why red
    // appears after stop without the item being added again. ownPaintOf leaves out children, so a
    // view covering the text cannot explain its absence.
    cell.appendOsd(item(QStringLiteral("t"), 0, 4));
    EXPECT_EQ(helpertest::countPixels(ownPaintOf(cell), cell.rect(), kRed), 0);
    cell.stop();
    EXPECT_GT(helpertest::countPixels(ownPaintOf(cell), cell.rect(), kRed), 0);
}

// ---- drops ----

struct DropCase {
    const char *name;
    // Made with new by the lambdas in the test. The loop hands it to a unique_ptr, which frees it
    // at the end of the case.
    QMimeData *data;
    bool accepted;
    Qt::DropAction action;
    QString emitted;  // empty: nothing
};

TEST_F(LiveCell, DropsOfFilesAndForeignData)
{
    OpenCell cell;
    cell.resize(300, 200);
    cell.show();
    auto urls = [](const QList<QUrl> &list) {
        auto *data = new QMimeData;
        data->setUrls(list);
        return data;
    };
    auto format = [](const char *mime, const QByteArray &bytes) {
        auto *data = new QMimeData;
        data->setData(QLatin1String(mime), bytes);
        return data;
    };
    auto text = [] {
        auto *data = new QMimeData;
        data->setText(QStringLiteral("SN-TEXT"));
        return data;
    };
    // An accepted drag need not emit anything: a remote URL has no local path, and item data gives
    // no serial number when no tree is the source of the drop. Of several URLs the first alone is
    // emitted.
    DropCase cases[] = {
        {"local file", urls({QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mp4"))}), true, Qt::LinkAction,
         QStringLiteral("/tmp/clip.mp4")},
        {"first of several", urls({QUrl::fromLocalFile(QStringLiteral("/a b/1.jpg")), QUrl(QStringLiteral("file:///2"))}),
         true, Qt::LinkAction, QStringLiteral("/a b/1.jpg")},
        {"remote URL", urls({QUrl(QStringLiteral("http://example.invalid/x"))}), true, Qt::LinkAction, QString()},
        {"item data from no tree", format("application/x-qabstractitemmodeldatalist", QByteArray("\x01\x02", 2)), true,
         Qt::CopyAction, QString()},
        {"plain text", text(), false, Qt::IgnoreAction, QString()},
    };
    for (DropCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMimeData> data(c.data);
        std::vector<QString> emitted;
        const auto connection = QObject::connect(&cell, &FrmVideoWidget::sig_fileDrag,
                                                 [&](QString url) { emitted.push_back(url); });
        // The events are sent straight to the cell, with no drag running. They hold just a pointer
        // to the data, which must therefore outlive both.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&cell, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // Qt delivers no drop to a widget that refused the drag, so the plain text case stops
        // after the enter event.
        if (c.accepted) {
            EXPECT_EQ(enter.dropAction(), c.action);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(&cell, &drop);
        }
        EXPECT_EQ(emitted, c.emitted.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.emitted});
        // The lambda refers to the vector of this pass, so the connection must end before that
        // vector does.
        QObject::disconnect(connection);
    }
}

// A drop's source is known only while a drag of this program runs: the
// child starts a real drag from the tree on an X server and, inside it,
// delivers the drop to the cell.
const char kDragChild[] = "frmvideowidget_drag";

// The DISABLED_ prefix keeps this out of an ordinary run. LiveCellDrag.TreeItemsDropTheirSerial
// below starts it by name in a child process, and the first check fails it when it is run in any
// other way.
TEST(LiveCellDragChild, DISABLED_TreeItemsDropTheirSerial)
{
    ASSERT_TRUE(helpertest::isChild(kDragChild));
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *tree = new QTreeWidget;
    auto *cell = new OpenCell;
    layout->addWidget(tree);
    layout->addWidget(cell);
    window.resize(600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto *group = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Default")});
    // The group carries data in the same role as a device, so its empty result shows that a
    // top-level item is refused for its place in the tree and not for missing data. The item "No
    // serial" has the right place but no data.
    group->setData(0, Qt::UserRole, QStringLiteral("GROUP-ROLE"));
    auto *device = new QTreeWidgetItem(group, QStringList{QStringLiteral("Cam")});
    device->setData(0, Qt::UserRole, QStringLiteral("SN-TREE-1"));
    auto *unnamed = new QTreeWidgetItem(group, QStringList{QStringLiteral("No serial")});
    struct Row {
        const char *name;
        QTreeWidgetItem *item;
        QString emitted;
    } rows[] = {
        {"device", device, QStringLiteral("SN-TREE-1")},
        {"group", group, QString()},
        {"empty serial", unnamed, QString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        tree->setCurrentItem(row.item);
        // Asks the tree's own model, so the cell gets the data that a drag by hand would bring.
        QMimeData *data = tree->model()->mimeData({tree->currentIndex()});
        ASSERT_NE(data, nullptr);
        std::vector<QString> emitted;
        const auto connection =
            QObject::connect(cell, &FrmVideoWidget::sig_fileDrag, [&](QString url) { emitted.push_back(url); });
        QObject *seenSource = nullptr;
        // The tree is the drag's source, which the cell needs to find the item. The drag takes
        // over the mime data, and Qt disposes of the drag itself, so neither is deleted here.
        auto *drag = new QDrag(tree);
        drag->setMimeData(data);
        // exec blocks in an event loop of its own, so the drop has to be scheduled before it and
        // runs inside it. The local variables captured by reference stay alive, because exec does
        // not return before the drag has ended.
        QTimer::singleShot(0, cell, [&] {
            QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(cell, &enter);
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            seenSource = drop.source();
            QApplication::sendEvent(cell, &drop);
            QTest::keyClick(tree, Qt::Key_Escape);  // ends the drag
        });
        drag->exec(Qt::CopyAction);
        // Outside a running drag the source would be null and the two rows that expect nothing
        // would pass for the wrong reason.
        ASSERT_EQ(seenSource, tree) << "the drop came outside the drag";
        EXPECT_EQ(emitted, row.emitted.isEmpty() ? std::vector<QString>{} : std::vector<QString>{row.emitted});
        QObject::disconnect(connection);
    }
}

TEST(LiveCellDrag, TreeItemsDropTheirSerial)
{
    // An empty path means that the tools are missing. The test is then skipped, not failed.
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    }
    // The child is this same program, told to run the one disabled test on a virtual X server. The
    // name is a plain string, so it must be changed along with the test's own name.
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 800x600x24"),
        helpertest::selfChildCommand(QStringLiteral("LiveCellDragChild.DISABLED_TreeItemsDropTheirSerial")),
        helpertest::xvfbChildEnvironment(kDragChild), 120000);
    // The child's output goes into the failure message, so a failed check inside the child can be
    // read from this test's report.
    EXPECT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
}

}  // namespace
