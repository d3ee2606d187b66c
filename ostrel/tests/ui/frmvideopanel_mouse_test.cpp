// ctest-shards: 3
// Mouse work on the live grid with QTest: dragging cells onto each other and
// out of the view, selection and focus, drops from the device tree, and
// enlarging a cell with a double-click.
#include "frmvideopanel_testing.h"

namespace gridpanel_test {
namespace {

// ---- mouse ----

QPoint centreOf(const QWidget *w)
{
    // Global coordinates, since the cells and the panel each have their own origin; the senders
    // below map the point back into the panel.
    return w->mapToGlobal(w->rect().center());
}

// Sends a move with the left button held straight to the panel. As Qt has it for moves, no button
// is named as the cause and the held one appears only in the button state. sendEvent delivers
// before it returns, so callers can check the result at once, and the event can live on the stack.
void moveTo(QWidget *panel, const QPoint &global)
{
    QMouseEvent move(QEvent::MouseMove, panel->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
}

// The counterpart to moveTo: the left button is now the cause of the event and none is left held,
// which is how a release differs from a move.
void releaseAt(QWidget *panel, const QPoint &global)
{
    QMouseEvent release(QEvent::MouseButtonRelease, panel->mapFromGlobal(global), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &release);
}

TEST_F(GridPanel, DraggingOntoAnotherCellSwapsThem)
{
    const Device &a = playing(QStringLiteral("SN-DR-A"), 0);
    const Device &b = playing(QStringLiteral("SN-DR-B"), 5);
    FrmVideoWidget *cellA = panel->at(0);
    FrmVideoWidget *cellB = panel->at(5);
    // The press goes to the cell, yet it is the panel's state that changes. A press alone only
    // arms the drag: mousePressed is set here, and dragging not until the move below.
    QTest::mousePress(cellA, Qt::LeftButton, Qt::NoModifier, cellA->rect().center());
    EXPECT_EQ(panel->currentWidget, cellA);
    EXPECT_TRUE(panel->mousePressed);
    moveTo(panel.get(), centreOf(cellB));
    EXPECT_TRUE(panel->dragging);
    EXPECT_EQ(panel->cursor().shape(), Qt::BitmapCursor);
    releaseAt(panel.get(), centreOf(cellB));
    // The widgets trade places and keep their devices, so the stored windows follow: SN-DR-A goes
    // from 0 to 5 and SN-DR-B from 5 to 0.
    EXPECT_EQ(panel->at(0), cellB);
    EXPECT_EQ(panel->at(5), cellA);
    EXPECT_EQ(storedWindow(a.sn), 5);
    EXPECT_EQ(storedWindow(b.sn), 0);
    EXPECT_FALSE(panel->dragging);
    EXPECT_FALSE(panel->mousePressed);
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(visiblePositions(), range(0, 16));
    EXPECT_TRUE(cellA->isVisible() && cellB->isVisible());
}

TEST_F(GridPanel, DraggingOutOfEveryCellRemovesTheDevice)
{
    const Device &a = playing(QStringLiteral("SN-OUT"), 3);
    HubRecorder hub;
    FrmVideoWidget *cell = panel->at(3);
    QTest::mousePress(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    // 50 pixels beyond the bottom right corner, so the release finds no cell under it. That is
    // what turns the drag into a removal.
    const QPoint outside = panel->mapToGlobal(QPoint(panel->width() + 50, panel->height() + 50));
    moveTo(panel.get(), outside);
    releaseAt(panel.get(), outside);
    // One stop request and no more. The widget stays in the grid without a device, and the stored
    // window becomes -1, meaning no place.
    EXPECT_EQ(hub.stops, (std::vector<Request>{{a.sn, 1, 1}}));
    EXPECT_FALSE(cell->hasDevice());
    EXPECT_EQ(storedWindow(a.sn), -1);
}

TEST_F(GridPanel, NoDragWhilePatrollingInDigitalZoomOrFromTheToolBar)
{
    playing(QStringLiteral("SN-NODRAG"), 0);
    FrmVideoWidget *cell = panel->at(0);
    // Each row sets up one obstacle and takes it away again in the same round; a leftover would
    // also block the rows after it and the closing press.
    struct Row {
        const char *name;
        std::function<void()> arrange;
        std::function<void()> undo;
        bool onToolBar;
    } rows[] = {
        {"patrol", [&] { panel->isPatrolling = true; }, [&] { panel->isPatrolling = false; }, false},
        {"digital zoom", [&] { cell->setDigitalZoom(true); }, [&] { cell->setDigitalZoom(false); }, false},
        {"tool bar", [] {}, [] {}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        // Created after arrange(), so only requests caused by the mouse events are counted.
        HubRecorder hub;
        QWidget *target = row.onToolBar ? static_cast<QWidget *>(panel->panelToolBar) : cell;
        if (row.onToolBar) {
            // A press on the tool bar selects no cell. Selecting one by hand leaves the place of
            // the press as the only reason for no drag.
            panel->currentWidget = cell;
        }
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
        EXPECT_FALSE(panel->mousePressed);
        // Outside every cell, where a real drag would end in a removal. An empty stop list and a
        // cell that keeps its device therefore show that no drag took place.
        const QPoint outside = panel->mapToGlobal(QPoint(-40, -40));
        moveTo(panel.get(), outside);
        releaseAt(panel.get(), outside);
        EXPECT_TRUE(hub.stops.empty());
        EXPECT_TRUE(cell->hasDevice());
        row.undo();
    }
    // The same press with nothing in the way does start one.
    QTest::mousePress(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    // The control for the loop above: without it, the rows would also pass if presses never
    // reached the panel at all.
    EXPECT_TRUE(panel->mousePressed);
    // Released over the same cell, so the press ends with neither a swap nor a removal.
    releaseAt(panel.get(), centreOf(cell));
}

TEST_F(GridPanel, PressSelectsAndFocusInNamesTheDevice)
{
    const Device &a = playing(QStringLiteral("SN-FOCUS"), 4);
    panel->activateWindow();
    QApplication::setActiveWindow(panel.get());
    // Qt hands keyboard focus to widgets of the active window only, so without this wait the
    // focus-in below might never come.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    HubRecorder hub;
    QTest::mousePress(panel->at(4), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(panel->at(4), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(panel->currentWidget, panel->at(4));
    EXPECT_TRUE(waitUntilPumping([&] { return !hub.focusIns.empty(); }));
    EXPECT_EQ(hub.focusIns.back(), a.sn);
    // Names the device whose cell is already selected; the selection must stay where it is.
    emit AppEvent::Instance()->sig_focusDeviceWidget(a.sn);
    EXPECT_EQ(panel->currentWidget, panel->at(4));
}

// ---- drops from the device tree ----

TEST_F(GridPanel, TreeDrops)
{
    // Two devices are on screen, at 2 and 6, and two are known but bound to no cell. The steps
    // below build on each other, so their order matters.
    const Device &shown = playing(QStringLiteral("SN-TD-SHOWN"), 2);
    const Device &busy = playing(QStringLiteral("SN-TD-BUSY"), 6);
    const Device &fresh = add(QStringLiteral("SN-TD-FRESH"));
    const Device &idleDrop = add(QStringLiteral("SN-TD-IDLE"));

    // Shown elsewhere: moved into the target, whose device stops.
    FrmVideoWidget *from = panel->at(2);
    // Both widgets are fetched before the drop because positions change with it: afterwards at(6)
    // returns what was at(2), and the old target is elsewhere without a device.
    FrmVideoWidget *target = panel->at(6);
    emit target->sig_fileDrag(shown.sn);
    EXPECT_EQ(panel->at(6), from);
    EXPECT_EQ(panel->at(6)->serialNumber(), shown.sn);
    EXPECT_FALSE(target->hasDevice());
    EXPECT_EQ(panel->getVideoWidget(busy.sn), nullptr);
    EXPECT_EQ(storedWindow(shown.sn), 6);

    // Onto a busy cell: the stop names the replaced device; the start follows.
    panel->onStartPreviewDevice(busy.sn, 1, 7);
    // The drop before took this device off the grid, so it has to play again, now at 7, before it
    // can be replaced a second time.
    ASSERT_TRUE(waitPlaying(panel->at(7), busy));
    // Set only so that the drop can be seen to clear it: a replaced device loses its stored window
    // and its recording entry.
    IPCHelper::setDeviceRecordInDb(busy.sn, true);
    {
        // Each case has its own block and recorder, so a request from one case cannot count in the
        // next.
        HubRecorder hub;
        emit panel->at(7)->sig_fileDrag(fresh.sn);
        EXPECT_EQ(hub.stops, (std::vector<Request>{{busy.sn, 1, 1}}));
        EXPECT_TRUE(hub.starts.empty()) << "the start comes later";
        EXPECT_EQ(storedWindow(busy.sn), -1);
        EXPECT_FALSE(IPCHelper::isDeviceRecordInDb(busy.sn));
        // The stop is sent inside the emit, while the start needs the event loop, hence the check
        // for no starts first and the pumping after it.
        EXPECT_TRUE(waitUntilPumping([&] { return !hub.starts.empty(); }));
        EXPECT_EQ(hub.starts, (std::vector<Request>{{fresh.sn, 1, 7}}));
        EXPECT_EQ(panel->at(7)->serialNumber(), fresh.sn);
        ASSERT_TRUE(waitPlaying(panel->at(7), fresh));
    }

    // Onto an idle cell: the start at once.
    {
        HubRecorder hub;
        // There is nothing to stop in an idle cell, so the start is already recorded when the emit
        // returns.
        emit panel->at(9)->sig_fileDrag(idleDrop.sn);
        EXPECT_EQ(hub.starts, (std::vector<Request>{{idleDrop.sn, 1, 9}}));
        EXPECT_TRUE(hub.stops.empty());
        EXPECT_EQ(panel->at(9)->serialNumber(), idleDrop.sn);
        ASSERT_TRUE(waitPlaying(panel->at(9), idleDrop));
    }

    // Onto the cell that shows it: nothing.
    {
        HubRecorder hub;
        emit panel->at(9)->sig_fileDrag(idleDrop.sn);
        EXPECT_TRUE(hub.starts.empty() && hub.stops.empty());
    }
}

TEST_F(GridPanel, DropsOfAnythingButAnAddedDeviceChangeNothing)
{
    const Device &a = playing(QStringLiteral("SN-KEEP"), 1);
    // A path, a URL, an unknown serial and an empty text: none of them names an added device.
    for (const QString &text : {QStringLiteral("/home/user/clip.mp4"), QStringLiteral("file:///tmp/x.png"),
                                QStringLiteral("SN-UNKNOWN"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        // Cleared every round, so the two errors counted below belong to this text: one from the
        // drop on busy cell 1 and one from idle cell 3.
        capturedLog()->clear();
        HubRecorder hub;
        emit panel->at(1)->sig_fileDrag(text);
        emit panel->at(3)->sig_fileDrag(text);
        EXPECT_TRUE(hub.starts.empty() && hub.stops.empty());
        EXPECT_EQ(panel->at(1)->serialNumber(), a.sn);
        EXPECT_TRUE(panel->at(1)->isRunning());
        EXPECT_FALSE(panel->at(3)->hasDevice());
        EXPECT_EQ(logged(text + QStringLiteral(" not find"), Logger::Error), 2);
    }
    // After eight refused drops, four texts on two cells each, the stored window is unchanged.
    EXPECT_EQ(storedWindow(a.sn), 1);
}

// ---- double-click ----

TEST_F(GridPanel, DoubleClickEnlargesAndRestores)
{
    playing(QStringLiteral("SN-DBL-0"), 0);
    playing(QStringLiteral("SN-DBL-1"), 1);
    FrmVideoWidget *cell = panel->at(1);
    // Cells in the grid settle on the sub stream. Waiting for that makes the main stream seen
    // after the double-click a real change.
    ASSERT_TRUE(waitUntilPumping([&] { return cell->getStreamType() == WYV_STREAM_SUB; }));

    QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    EXPECT_TRUE(panel->isMaximized);
    EXPECT_EQ(visiblePositions(), std::vector<int>{1});
    EXPECT_EQ(cell->getStreamType(), WYV_STREAM_MAIN);
    EXPECT_TRUE(CellState::previewShown(cell));
    EXPECT_FALSE(CellState::previewShown(panel->at(0))) << "hidden cells stop rendering";

    // The same gesture on the enlarged cell goes back to the grid. The sub stream returns only
    // after a while, so that check waits, unlike the one for the main stream.
    QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    EXPECT_FALSE(panel->isMaximized);
    EXPECT_EQ(visiblePositions(), range(0, 16));
    EXPECT_TRUE(waitUntilPumping([&] { return cell->getStreamType() == WYV_STREAM_SUB; }));
    EXPECT_TRUE(CellState::previewShown(panel->at(0)));

    // On a later page, the restore shows that page again.
    AppData::CurrentPage = 17;
    // CurrentPage counts from one and positions count from zero, so 17 and 16 name the same page,
    // positions 16 to 31. The restore has to return there and not to the first page.
    panel->onChangeVideoPanel(16, 16);
    // No device was placed here, so this also shows that an idle cell can be enlarged.
    FrmVideoWidget *later = panel->at(20);
    QTest::mouseDClick(later, Qt::LeftButton, Qt::NoModifier, later->rect().center());
    EXPECT_EQ(visiblePositions(), std::vector<int>{20});
    QTest::mouseDClick(later, Qt::LeftButton, Qt::NoModifier, later->rect().center());
    EXPECT_EQ(visiblePositions(), range(16, 16));
}

TEST_F(GridPanel, DoubleClickDuringAPatrolOnlyShowsTheSplash)
{
    // Only the flag is set, with no list and no running timer, so the flag alone must be enough to
    // refuse the double-click.
    panel->isPatrolling = true;
    FrmVideoWidget *cell = panel->at(2);
    QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    EXPECT_FALSE(panel->isMaximized);
    EXPECT_EQ(visiblePositions(), range(0, 16));
    EXPECT_TRUE(splashShows(QStringLiteral("Please turn off the patrol first")));
    // The splash is a single shared instance and would otherwise stay up for whatever runs next.
    QUISplash::Instance()->hide();
    panel->isPatrolling = false;
}

}  // namespace
}  // namespace gridpanel_test
