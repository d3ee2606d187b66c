// ctest-shards: 3
// Which cell of the live grid shows which device: the three placement
// methods, opening refusals, removal with its stored state, swaps and moving
// a cell out of use.
#include "frmvideopanel_testing.h"

namespace gridpanel_test {
namespace {

// ---- placement and removal ----

TEST_F(GridPanel, PlacementByEachMethod)
{
    // The fixture keeps devices in a deque, and add only appends to it, so references to earlier
    // devices stay valid as more are added. A vector could move them and leave a dangling.
    const Device &a = add(QStringLiteral("SN-P-A"));
    const Device &b = add(QStringLiteral("SN-P-B"));
    const Device &c = add(QStringLiteral("SN-P-C"));

    // Method 2: the first idle cell; the selection moves to the next idle one.
    panel->onStartPreviewDevice(a.sn, 2, -1);
    EXPECT_EQ(panel->at(0)->serialNumber(), a.sn);
    EXPECT_EQ(storedWindow(a.sn), 0);
    EXPECT_EQ(panel->currentWidget, panel->at(1));
    ASSERT_TRUE(waitPlaying(panel->at(0), a));

    // Method 0: the current cell.
    panel->currentWidget = panel->at(5);
    panel->onStartPreviewDevice(b.sn, 0, -1);
    EXPECT_EQ(panel->at(5)->serialNumber(), b.sn);
    EXPECT_EQ(storedWindow(b.sn), 5);
    // The search for an idle cell starts again from the front, not from the cell just filled:
    // position 0 holds a and 5 holds b, so 1 is selected.
    EXPECT_EQ(panel->currentWidget, panel->at(1));
    // Cell 5 is given to c further down, which stops b's view, so b has to be fully started before
    // the case goes on.
    ASSERT_TRUE(waitPlaying(panel->at(5), b));

    // A device already shown only gets the focus, whatever the method.
    for (int method : {0, 1, 2}) {
        // Cells 7 and 3 are the ones that method 0 (current cell) and method 1 (passed id) would
        // fill. Both must stay empty, and the selection must stay on 7.
        panel->currentWidget = panel->at(7);
        panel->onStartPreviewDevice(a.sn, method, 3);
        EXPECT_EQ(panel->currentWidget, panel->at(7)) << method;
        EXPECT_EQ(panel->at(3)->hasDevice() || panel->at(7)->hasDevice(), false) << method;
    }

    // Method 1 outside 0 to 63 changes nothing and says so.
    for (int id : {64, -1}) {
        // Cleared for each id, so that the single error counted below belongs to this call and not
        // to the previous round.
        capturedLog()->clear();
        panel->onStartPreviewDevice(c.sn, 1, id);
        EXPECT_EQ(panel->getVideoWidget(c.sn), nullptr);
        // An empty text matches only a line that consists of the bare tag once trimmed, so other
        // errors with the same tag are not counted.
        EXPECT_EQ(loggedExactly(QString(), Logger::Error), 1) << id;
    }

    // Method 1 at a valid position replaces what the cell shows.
    panel->onStartPreviewDevice(c.sn, 1, 5);
    EXPECT_EQ(panel->at(5)->serialNumber(), c.sn);
    EXPECT_EQ(storedWindow(c.sn), 5);
    EXPECT_EQ(panel->getVideoWidget(b.sn), nullptr);
    ASSERT_TRUE(waitPlaying(panel->at(5), c));

    // Method 0 without a current cell opens nothing but selects the first idle one.
    const Device &d = add(QStringLiteral("SN-P-D"));
    // Cells 0 and 5 are in use by now, so the first idle cell that the call can select is position
    // 1.
    panel->currentWidget = nullptr;
    panel->onStartPreviewDevice(d.sn, 0, -1);
    EXPECT_EQ(panel->getVideoWidget(d.sn), nullptr);
    EXPECT_EQ(panel->currentWidget, panel->at(1));
}

TEST_F(GridPanel, MethodTwoWithEveryCellBusyWarns)
{
    const Device &filler = add(QStringLiteral("SN-FILL"));
    // Binding one handle to 64 cells fills them without opening any stream. Positions 64 to 127
    // stay unbound, so the refusal below also shows that method 2 does not fall back on them.
    for (int i = 0; i < 64; ++i) {
        panel->at(i)->bind(filler.handle);
    }
    const Device &late = add(QStringLiteral("SN-LATE"));
    panel->onStartPreviewDevice(late.sn, 2, -1);
    EXPECT_EQ(panel->getVideoWidget(late.sn), nullptr);
    EXPECT_EQ(logged(QStringLiteral("get 1st video wgt fail"), Logger::Warning), 1);
    EXPECT_EQ(panel->currentWidget, nullptr) << "no idle cell to select";
    // Undoes the binding done by hand above, so the teardown's closeAllVideo finds these cells
    // without a device.
    for (int i = 0; i < 64; ++i) {
        panel->at(i)->unbind();
    }
}

TEST_F(GridPanel, AFailedOpenStillStoresThePreview)
{
    const Device &down = add(QStringLiteral("SN-DOWN"), false);
    panel->onStartPreviewDevice(down.sn, 1, 9);
    EXPECT_EQ(panel->at(9)->serialNumber(), down.sn) << "bound, for the check to reopen";
    EXPECT_FALSE(panel->at(9)->isRunning());
    EXPECT_EQ(storedWindow(down.sn), 9);
    // The helper's tag already ends in a space, so the text searched for has two spaces in a row.
    // The leading space here is part of the match.
    EXPECT_EQ(logged(QStringLiteral(" start failed"), Logger::Debug), 1);
}

TEST_F(GridPanel, MethodZeroBeyondPosition63StoresNoWindow)
{
    const Device &d = add(QStringLiteral("SN-BEYOND"));
    // Window 12 is stored first so that the -1 expected below proves the open rewrote the row.
    // Without it, a row that was never touched would give -1 as well.
    IPCHelper::setDevicePreviewInDb(d.sn, true, 12);
    // These are the layouts whose count does not divide 64, so their last page runs past position
    // 63. With 6 windows it starts at position 60 and ends at 65; with 49 it covers 49 to 97.
    for (int count : {6, 9, 10, 13, 25, 36, 49}) {
        SCOPED_TRACE(count);
        panel->onChangeVideoPanelClicked(firstPageKey(count), count, 0);
        panel->onVideoPagePrev();  // the last page
        const std::vector<int> shown = visiblePositions();
        ASSERT_GT(shown.back(), 63);
        panel->currentWidget = panel->at(shown.back());
        panel->onStartPreviewDevice(d.sn, 0, -1);
        EXPECT_EQ(panel->at(shown.back())->serialNumber(), d.sn);
        EXPECT_EQ(storedWindow(d.sn), -1);
        ASSERT_TRUE(waitPlaying(panel->at(shown.back()), d));
        // Stopping without complete removal empties the cell but leaves the stored state alone, so
        // the next line has to put window 12 back for the following layout.
        panel->onStopPreviewDevice(d.sn, false, false);
        IPCHelper::setDevicePreviewInDb(d.sn, true, 12);
    }
}

TEST_F(GridPanel, OpenWidgetDeviceRefusals)
{
    const Device &down = add(QStringLiteral("SN-OPEN-DOWN"), false);
    EXPECT_FALSE(panel->openWidgetDevice(nullptr, down.sn, WYV_STREAM_SUB));
    EXPECT_EQ(logged(QStringLiteral("wgt is null"), Logger::Error), 1);
    EXPECT_FALSE(panel->openWidgetDevice(panel->at(0), QStringLiteral("SN-NOBODY"), WYV_STREAM_SUB));
    EXPECT_EQ(logged(QStringLiteral("SN-NOBODY not find"), Logger::Error), 1);
    // Checked before the unreachable device is tried, because a failed start can leave its device
    // bound to the cell, as AFailedOpenStillStoresThePreview expects.
    EXPECT_FALSE(panel->at(0)->hasDevice());
    EXPECT_FALSE(panel->openWidgetDevice(panel->at(0), down.sn, WYV_STREAM_SUB));
    EXPECT_EQ(logged(QStringLiteral(" start failed"), Logger::Debug), 1);
    EXPECT_EQ(panel->getVideoWidget(QString()), nullptr);
    EXPECT_EQ(logged(QStringLiteral("sn is empty"), Logger::Error), 1);
}

TEST_F(GridPanel, RemovalStopsTheCellAndClearsTheStoredState)
{
    const Device &a = playing(QStringLiteral("SN-RM-A"), 2);
    IPCHelper::setDeviceRecordInDb(a.sn, true);
    panel->patrolDevices = QStringList{a.sn, QStringLiteral("SN-OTHER"), a.sn};
    // Sent through the hub instead of calling the slot, so the panel's connection is covered too.
    // The checks follow without pumping events, so the delivery has to be direct.
    emit IPCEvent::Instance()->sig_stopPreviewDevice(a.sn, true, true);
    EXPECT_FALSE(panel->at(2)->hasDevice());
    EXPECT_FALSE(panel->at(2)->isRunning());
    EXPECT_EQ(storedWindow(a.sn), -1);
    EXPECT_FALSE(IPCHelper::isDeviceRecordInDb(a.sn));
    EXPECT_EQ(panel->patrolDevices, (QStringList{QStringLiteral("SN-OTHER"), a.sn})) << "first occurrence only";
    // Only position 2 was in use, so cell 0 is the first idle one. The selection goes there and
    // not to the cell that was just emptied.
    EXPECT_EQ(panel->currentWidget, panel->at(0));

    // Also for a device that no cell shows.
    const Device &b = add(QStringLiteral("SN-RM-B"));
    IPCHelper::setDevicePreviewInDb(b.sn, true, 30);
    IPCHelper::setDeviceRecordInDb(b.sn, true);
    panel->onStopPreviewDevice(b.sn, true, true);
    EXPECT_EQ(storedWindow(b.sn), -1);
    EXPECT_FALSE(IPCHelper::isDeviceRecordInDb(b.sn));

    // Without removeCompletely the stored state stays.
    const Device &c = playing(QStringLiteral("SN-RM-C"), 3);
    panel->onStopPreviewDevice(c.sn, false, false);
    EXPECT_FALSE(panel->at(3)->hasDevice());
    EXPECT_EQ(storedWindow(c.sn), 3);

    // A removed device leaves the view as well.
    const Device &d = playing(QStringLiteral("SN-RM-D"), 4);
    emit IPCEvent::Instance()->sig_removeDevice(d.sn);
    EXPECT_FALSE(panel->at(4)->hasDevice());
}

TEST_F(GridPanel, MovingACellToTheEndRenumbersUpTo63)
{
    FrmVideoWidget *moved = panel->at(10);
    FrmVideoWidget *next = panel->at(11);
    FrmVideoWidget *beyond = panel->at(64);
    // Taking out position 10 moves everything behind it down by one. Positions up to 63 are then
    // named after their new place, so the cell from 64 lands on 63 and changes from ch65 to ch64.
    panel->moveVideoWidgetToEnd(moved);
    EXPECT_EQ(panel->at(127), moved);
    EXPECT_EQ(panel->at(10), next);
    EXPECT_EQ(next->objectName(), QStringLiteral("ch11"));
    EXPECT_EQ(panel->at(62)->objectName(), QStringLiteral("ch63"));
    EXPECT_EQ(panel->at(63), beyond);
    EXPECT_EQ(beyond->objectName(), QStringLiteral("ch64"));
    EXPECT_EQ(panel->at(64)->objectName(), QStringLiteral("ch66")) << "names behind 63 stay";
    // The moved cell keeps its old name, which its successor at position 10 now carries too. Names
    // are therefore not unique after a move, and a lookup by name may find either cell.
    EXPECT_EQ(moved->objectName(), QStringLiteral("ch11"));
}

TEST_F(GridPanel, ExchangeSwapsAndStoresBothWindows)
{
    const Device &a = playing(QStringLiteral("SN-EX-A"), 0);
    FrmVideoWidget *cellA = panel->at(0);
    FrmVideoWidget *idle = panel->at(8);
    panel->exchangeVideoWidgets(cellA, idle);
    EXPECT_EQ(panel->at(8), cellA);
    EXPECT_EQ(panel->at(0), idle);
    // The cell object itself moves and takes its device along, so a's stored window must follow
    // from 0 to 8.
    EXPECT_EQ(storedWindow(a.sn), 8);
    capturedLog()->clear();
    // With a null partner nothing may move: the cell stays at 8 and one error is logged.
    panel->exchangeVideoWidgets(cellA, nullptr);
    EXPECT_EQ(panel->at(8), cellA);
    EXPECT_EQ(logged(QStringLiteral("w1:"), Logger::Error), 1);
}

}  // namespace
}  // namespace gridpanel_test
