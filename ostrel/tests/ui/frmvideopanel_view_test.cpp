// ctest-shards: 3
// The live grid's reactions to protocol changes, reconnects, minimising,
// full screen and closing, the audio owner, and a 16-cell page of scripted
// streams grabbed on Xvfb and checked by its pixels.
#include "frmvideopanel_testing.h"

namespace gridpanel_test {
namespace {

// ---- reconnects, protocol changes, rendering ----

TEST_F(GridPanel, AProtocolChangeRebindsTheCell)
{
    // The count is read before the signal because the cell is already running: isRunning() alone
    // could still describe the first start, so the wait below also needs a higher MediaStart
    // count.
    const Device &a = playing(QStringLiteral("SN-PROTO"), 3);
    const int starts = a.scripted->count(Slot::MediaStart);
    emit IPCEvent::Instance()->sig_deviceProtocolChanged(a.sn);
    EXPECT_EQ(panel->at(3)->serialNumber(), a.sn);
    EXPECT_TRUE(waitUntilPumping(
        [&] { return panel->at(3)->isRunning() && a.scripted->count(Slot::MediaStart) > starts; }));

    // A device gone from the added table leaves the cell idle.
    capturedLog()->clear();
    IPCHelper::removeAddedDevice(a.sn);
    emit IPCEvent::Instance()->sig_deviceProtocolChanged(a.sn);
    EXPECT_FALSE(panel->at(3)->hasDevice());
    // The log was cleared just before the device left the table, so the single error line belongs
    // to this signal.
    EXPECT_EQ(logged(a.sn + QStringLiteral(" not find"), Logger::Error), 1);
}

TEST_F(GridPanel, AReconnectRestartsTheCellOfTheDevice)
{
    const Device &a = playing(QStringLiteral("SN-RC-A"), 5);
    {
        // Each recorder lives in its own block, so its lists hold the requests of one reconnect
        // and nothing from the one before.
        HubRecorder hub;
        // Focus is parked on another cell first, which shows that a reconnect does not pull it to
        // the restarted one.
        panel->currentWidget = panel->at(0);
        emit IPCEvent::Instance()->sig_deviceReconnect(a.sn);
        EXPECT_EQ(hub.starts, (std::vector<Request>{{a.sn, 1, 5}}));
        EXPECT_TRUE(hub.stops.empty());
        EXPECT_EQ(panel->at(5)->serialNumber(), a.sn) << "focus only";
        EXPECT_EQ(panel->currentWidget, panel->at(0));
    }
    // A cell beyond the 64 positions goes back into the first idle one.
    FrmVideoWidget *cell = panel->at(5);
    // The swap changes places in the list, not the widgets: `cell` still points at the cell that
    // plays the device, but its position is now 70 instead of 5.
    panel->exchangeVideoWidgets(cell, panel->at(70));
    ASSERT_EQ(panel->position(cell), 70);
    {
        HubRecorder hub;
        emit IPCEvent::Instance()->sig_deviceReconnect(a.sn);
        EXPECT_EQ(hub.stops, (std::vector<Request>{{a.sn, 0, 0}}));
        // Here -1 stands where the first case had position 5, so the request names no cell.
        // Position 0 is idle and therefore the first one found.
        EXPECT_EQ(hub.starts, (std::vector<Request>{{a.sn, 2, -1}}));
        EXPECT_EQ(panel->at(0)->serialNumber(), a.sn);
        EXPECT_TRUE(waitPlaying(panel->at(0), a));
    }
    HubRecorder hub;
    emit IPCEvent::Instance()->sig_deviceReconnect(QStringLiteral("SN-NOT-SHOWN"));
    EXPECT_TRUE(hub.starts.empty() && hub.stops.empty());
}

TEST_F(GridPanel, MinimisingStopsRenderingUntilRestored)
{
    playing(QStringLiteral("SN-MIN-0"), 0);
    playing(QStringLiteral("SN-MIN-1"), 1);
    // Waiting matters: without a picture on screen first, the two checks after minimising would
    // pass on cells that had not begun to draw.
    ASSERT_TRUE(waitUntilPumping([&] { return CellState::previewShown(panel->at(1)); }));
    emit AppEvent::Instance()->sig_showMinimaxed();
    EXPECT_FALSE(CellState::previewShown(panel->at(0)));
    EXPECT_FALSE(CellState::previewShown(panel->at(1)));
    panel->refreshPreviewVisible(true);
    EXPECT_TRUE(CellState::previewShown(panel->at(0)));
    EXPECT_TRUE(CellState::previewShown(panel->at(1)));
    // Cells 0 and 1 hold devices, so the first idle cell, which takes the focus on restoring, is
    // 2.
    EXPECT_EQ(panel->currentWidget, panel->at(2));
}

TEST_F(GridPanel, FullScreenHidesTheToolBar)
{
    emit AppEvent::Instance()->sig_videoFullScreen(true);
    EXPECT_FALSE(panel->panelToolBar->isVisible());
    emit AppEvent::Instance()->sig_videoFullScreen(false);
    EXPECT_TRUE(panel->panelToolBar->isVisible());
}

TEST_F(GridPanel, CloseAllVideoStopsAndUnbindsEveryCell)
{
    playing(QStringLiteral("SN-CL-0"), 0);
    playing(QStringLiteral("SN-CL-1"), 9);
    const Device &far = add(QStringLiteral("SN-CL-FAR"));
    // Bound directly at a position past the 64 of the grid's pages, so closing has to walk the
    // whole list of 128 and not just the cells a page can show.
    panel->at(100)->bind(far.handle);
    panel->closeAllVideo();
    for (int i = 0; i < 128; ++i) {
        EXPECT_FALSE(panel->at(i)->hasDevice()) << i;
        EXPECT_FALSE(panel->at(i)->isRunning()) << i;
    }
}

TEST_F(GridPanel, TheAudioOwnerIsTheFirstCellWithTalkOrVoice)
{
    const Device &a = playing(QStringLiteral("SN-AU-A"), 2);
    const Device &b = playing(QStringLiteral("SN-AU-B"), 4);
    EXPECT_EQ(panel->queryOccupiedAudioDeviceWidget(), nullptr);
    IPCHelper::setDeviceFlags(b.sn, DEV_FLAG_VOICE);
    EXPECT_EQ(panel->queryOccupiedAudioDeviceWidget(), panel->at(4));
    // Device a gets its flag after b but sits at 2, before 4: the position decides the owner, not
    // who asked first.
    IPCHelper::setDeviceFlags(a.sn, DEV_FLAG_TALK);
    EXPECT_EQ(panel->queryOccupiedAudioDeviceWidget(), panel->at(2));
    // The flags are set by serial number through static calls and not on the cells, so the case
    // takes back what it set.
    IPCHelper::clearDeviceFlags(a.sn, DEV_FLAG_TALK);
    IPCHelper::clearDeviceFlags(b.sn, DEV_FLAG_VOICE);
}

// ---- a 16-cell page on a real X server ----

fake_media::Rgb colourOf(int position)
{
    // Position 6 is column 2, row 1: red 40 + 120 = 160, green 40 + 60 = 100, blue 200 - 48 = 152.
    // Holds for 0 to 15; from 16 on green would pass 255 and wrap.
    return {uint8_t(40 + (position % 4) * 60), uint8_t(40 + (position / 4) * 60), uint8_t(200 - position * 8)};
}

bool near(const QColor &got, fake_media::Rgb want)
{
    // Encoding and colour conversion shift the values a little. Neighbouring cells differ by 60 in
    // red or green, more than twice the 20 allowed, so no pixel can match two positions.
    return std::abs(got.red() - want.r) <= 20 && std::abs(got.green() - want.g) <= 20 &&
           std::abs(got.blue() - want.b) <= 20;
}

// Positions 0 to 15 whose cell centre in `shot` (of the panel) is not the
// colour of its stream.
std::vector<int> wrongCells(const QImage &shot, const OpenPanel &panel)
{
    std::vector<int> wrong;
    // A grab can have more pixels than the widget has units: 2048 pixels of a panel 1024 wide give
    // 2, and the centres are scaled by that.
    const qreal ratio = shot.width() / qreal(panel.width());
    for (int i = 0; i < 16; ++i) {
        const QWidget *cell = panel.at(i);
        const QPoint centre = cell->mapTo(&panel, cell->rect().center()) * ratio;
        // A centre outside the picture counts as wrong, and is tested first because pixelColor()
        // needs a valid position.
        if (!shot.rect().contains(centre) || !near(shot.pixelColor(centre), colourOf(i))) {
            wrong.push_back(i);
        }
    }
    return wrong;
}

// Given to the child's environment by the parent case and asked for by the child case, so both
// must use this one name.
const char kScreenshotChild[] = "frmvideopanel_screenshot";

// The prefix keeps it out of an ordinary run; the case below starts it by its full name in a child
// process.
TEST_F(GridPanel, DISABLED_SixteenScriptedStreamsOnScreen)
{
    ASSERT_TRUE(helpertest::isChild(kScreenshotChild));
    std::vector<std::vector<fake_media::Bytes>> frames;
    for (int i = 0; i < 16; ++i) {
        playing(QStringLiteral("SN-SHOT-%1").arg(i, 2, 10, QLatin1Char('0')), i);
        fake_media::VideoSettings video;
        video.width = 64;
        video.height = 48;
        video.gop = 5;
        video.solid = colourOf(i);
        frames.push_back(fake_media::makeVideoFrames(video, 25));
        ASSERT_FALSE(frames.back().empty()) << "no H.264 encoder";
    }
    int64_t next = 0;
    const auto feed = [&] {
        for (int i = 0; i < 16; ++i) {
            // The frame index wraps while the timestamp keeps rising: at next = 27 frame 2 is sent
            // again, stamped 1000 + 1080 = 2080.
            const fake_media::Bytes &frame = frames[i][size_t(next) % frames[i].size()];
            for (int stream : {0, 1}) {
                // `devices` is indexed by position, which holds because the loop above added them
                // in that order.
                devices[size_t(i)].scripted->pushVideo(0, stream, fake_media::VideoCodec::H264, frame, 64, 48,
                                                       1000 + 40 * next);
            }
        }
        ++next;
    };
    // Each check pushes one more frame to all cells before it looks, so the streams advance just
    // as long as the wait lasts.
    ASSERT_TRUE(waitUntilPumping([&] {
        feed();
        return wrongCells(panel->grab().toImage(), *panel).empty();
    }, 60000));
    const QImage shot = helpertest::showAndGrab(panel.get());
    ASSERT_FALSE(shot.isNull());
    // Saved before the colours are judged, so a wrong picture is still there to look at, and the
    // parent case opens it under this file name.
    EXPECT_TRUE(shot.save(helpertest::screenshotPath(QStringLiteral("panel_16.png"))));
    EXPECT_EQ(wrongCells(shot, *panel), std::vector<int>{});
}

TEST(GridPanelScreen, SixteenScriptedStreamsOnScreen)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    }
    const QString dir = QCoreApplication::applicationDirPath();
    const QString file = dir + QStringLiteral("/panel_16.png");
    // A picture left by an earlier run must not pass for this one's.
    QFile::remove(file);
    // The child may take 180000, well above the 60000 it allows itself for the colours, so its own
    // failure is reported before it is cut off.
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1024x768x24"),
        helpertest::selfChildCommand(QStringLiteral("GridPanel.DISABLED_SixteenScriptedStreamsOnScreen")),
        helpertest::xvfbChildEnvironment(kScreenshotChild, dir), 180000);
    ASSERT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
    const QImage saved(file);
    ASSERT_FALSE(saved.isNull()) << file.toStdString();
    // Read back on its own: a 4 x 4 grid over the tool bar, row by row.
    const int gridHeight = saved.height() - AppData::PanelToolBarHeight;
    for (int i = 0; i < 16; ++i) {
        // The middle of a quarter is an odd number of eighths. Cell 6 in a picture 1024 wide is
        // column 2, so x = 5 * 1024 / 8 = 640, and row 1 puts y at 3/8 of the grid's height.
        const QPoint centre((2 * (i % 4) + 1) * saved.width() / 8, (2 * (i / 4) + 1) * gridHeight / 8);
        EXPECT_TRUE(near(saved.pixelColor(centre), colourOf(i))) << "cell " << i;
    }
}

}  // namespace
}  // namespace gridpanel_test
