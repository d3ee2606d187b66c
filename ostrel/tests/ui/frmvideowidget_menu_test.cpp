// The live cell's context menu on a bound cell whose views are not running:
// what may be used, what the always-usable actions post on the hub, and the
// refusals of the others.
#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include "app/appdata.h"
#include "frmvideowidget_testing.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "scripted_device/scripteddevice.h"
#include "support/capturedlog.h"
#include "support/devicehandles.h"
#include "testgui/helpertest.h"

namespace {

using MenuCell = livecell_test::OpenCell;

// Records the stop requests a cell posts on the IPCEvent hub. The lambdas hold this, and guard is
// their context object: it is declared last and so destroyed first, which cuts the connections
// before the counters go away.
struct PreviewStops {
    std::vector<QString> devices;
    int all = 0;
    PreviewStops()
    {
        QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_stopPreviewDevice, &guard,
                         [this](QString sn, bool completely, bool patrol) {
                             // A request with just one of the two flags set leaves the list alone,
                             // so a size check on devices also proves both flags.
                             if (completely && patrol) {
                                 devices.push_back(sn);
                             }
                         });
        QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_stopPreviewAll, &guard, [this](bool clearDb) {
            all += clearDb ? 1 : 0;
        });
    }
    QObject guard;
};

// The handle gets a serial number and otherwise the defaults of DeviceFields. Nothing here
// connects the device or starts a stream.
QSharedPointer<WyvNetDevice> device(const QString &sn)
{
    ostrel_test::DeviceFields fields;
    fields.sn = sn;
    return ostrel_test::makeDevice(fields);
}

class LiveCellMenu : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { helpertest::ensureApp(); }
    // AppData is process-wide and a failed ASSERT leaves the test body early, so the reset has to
    // sit here and not at the end of the tests that change it.
    void TearDown() override
    {
        AppData::LoginMethod = 0;
        AppData::setPatrolPara(PatrolPara());
    }
};

TEST_F(LiveCellMenu, BuiltInOrderWithGroups)
{
    MenuCell cell;
    ASSERT_EQ(cell.actions.size(), int(FrmVideoWidget::ACT_COUNT));
    const QList<QAction *> top = cell.menu->actions();
    // Two submenus come first, then the nine plain actions. In the loop below ACT_PREVIEW maps to
    // index 2 + 0 and each later id to the next index.
    ASSERT_EQ(top.size(), 2 + 9);
    EXPECT_EQ(top.at(0)->menu(), cell.streamTypeMenu);
    EXPECT_EQ(top.at(1)->menu(), cell.displayModeMenu);
    for (int id = FrmVideoWidget::ACT_PREVIEW; id < FrmVideoWidget::ACT_COUNT; ++id) {
        EXPECT_EQ(top.at(2 + id - FrmVideoWidget::ACT_PREVIEW), cell.actions.at(id)) << id;
        EXPECT_EQ(cell.actions.at(id)->parent(), &cell);
    }
    EXPECT_EQ(cell.streamTypeMenu->actions(), (QList<QAction *>{cell.actions.at(0), cell.actions.at(1)}));
    EXPECT_EQ(cell.displayModeMenu->actions(), (QList<QAction *>{cell.actions.at(2), cell.actions.at(3)}));
    EXPECT_EQ(cell.actions.at(0)->actionGroup(), cell.actions.at(1)->actionGroup());
    // An action group is exclusive by default, so the two pairs need separate groups: in one
    // shared group, choosing a stream would uncheck the display mode.
    EXPECT_NE(cell.actions.at(0)->actionGroup(), cell.actions.at(2)->actionGroup());
    EXPECT_EQ(cell.actions.at(2)->actionGroup(), cell.actions.at(3)->actionGroup());
    EXPECT_EQ(cell.actions.at(FrmVideoWidget::ACT_SYNC_TIME)->text(), QStringLiteral("Synchronization Time"));
    EXPECT_EQ(cell.contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(LiveCellMenu, NotRunningLeavesOnlyTheStops)
{
    MenuCell cell;
    // Bound but not started: the menu has a device to work on but no running view.
    ASSERT_TRUE(cell.bind(device(QStringLiteral("SN-MENU-1"))));
    cell.prepareMenu();
    EXPECT_FALSE(cell.streamTypeMenu->isEnabled());
    EXPECT_FALSE(cell.displayModeMenu->isEnabled());
    for (int id = FrmVideoWidget::ACT_PREVIEW; id < FrmVideoWidget::ACT_COUNT; ++id) {
        const bool stop = id == FrmVideoWidget::ACT_PREVIEW || id == FrmVideoWidget::ACT_STOP_ALL_PREVIEW;
        EXPECT_EQ(cell.actions.at(id)->isEnabled(), stop) << id;
    }
    EXPECT_TRUE(cell.actions.at(FrmVideoWidget::ACT_PAVED_DISPLAY)->isChecked()) << "no view: paved";
    EXPECT_TRUE(cell.actions.at(FrmVideoWidget::ACT_MAIN_STREAM)->isChecked());
    EXPECT_EQ(cell.actions.at(FrmVideoWidget::ACT_DIGITAL_ZOOM)->text(), QStringLiteral("Enable Digital Zoom"));
    EXPECT_EQ(cell.actions.at(FrmVideoWidget::ACT_RECORD)->text(), QStringLiteral("Start Record"));
    // This reads the action's own visible property, not whether a menu is on screen. It has to be
    // checked before LoginMethod becomes 1, because hiding lasts for the life of this cell.
    EXPECT_TRUE(cell.actions.at(FrmVideoWidget::ACT_SYNC_TIME)->isVisible());

    AppData::LoginMethod = 1;
    cell.prepareMenu();
    EXPECT_FALSE(cell.actions.at(FrmVideoWidget::ACT_SYNC_TIME)->isVisible());
    EXPECT_FALSE(cell.actions.at(FrmVideoWidget::ACT_REMOTE_CONFIG)->isVisible());
    AppData::LoginMethod = 0;
    cell.prepareMenu();
    EXPECT_FALSE(cell.actions.at(FrmVideoWidget::ACT_SYNC_TIME)->isVisible()) << "they stay hidden";
}

TEST_F(LiveCellMenu, StopsPostOrDeferToThePatrol)
{
    MenuCell cell;
    const QString sn = QStringLiteral("SN-MENU-2");
    PreviewStops stops;
    // The recorder is already listening here. As the list later holds sn exactly once, this
    // refused call is also shown to have posted nothing.
    EXPECT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_PREVIEW), -1) << "no device";
    ASSERT_TRUE(cell.bind(device(sn)));
    EXPECT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_PREVIEW), 0);
    EXPECT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_STOP_ALL_PREVIEW), 0);
    EXPECT_EQ(stops.devices, std::vector<QString>{sn});
    EXPECT_EQ(stops.all, 1);

    // With State 1 both actions still return 0, but no stop reaches the hub: the counts stay at
    // the one device stop and the one stop-all from before.
    PatrolPara patrol;
    patrol.State = 1;
    AppData::setPatrolPara(patrol);
    EXPECT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_PREVIEW), 0);
    EXPECT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_STOP_ALL_PREVIEW), 0);
    EXPECT_EQ(stops.devices.size(), 1u) << "the patrol notice only";
    EXPECT_EQ(stops.all, 1);
}

TEST_F(LiveCellMenu, RunningOnlyActionsAreRefusedAndLogged)
{
    MenuCell cell;
    ASSERT_TRUE(cell.bind(device(QStringLiteral("SN-MENU-3"))));
    int syncs = 0;
    QObject guard;
    // Counts the commands sent through this signal, so that a refused time synchronization can be
    // shown to send none.
    QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_sendCommand2, &guard,
                     [&](SetupCommand, QVariant, QVariant, QVariant) { ++syncs; });
    // The log is not cleared in this test, so the count is taken as a difference. Seven refused
    // ids must add exactly seven lines.
    const int before = capturedLog()->count(QStringLiteral(", run: 0"));
    const int refused[] = {FrmVideoWidget::ACT_DIGITAL_ZOOM, FrmVideoWidget::ACT_RECORD,  FrmVideoWidget::ACT_SNAPSHOT,
                           FrmVideoWidget::ACT_TALK,         FrmVideoWidget::ACT_VOICE,   FrmVideoWidget::ACT_SYNC_TIME,
                           FrmVideoWidget::ACT_REMOTE_CONFIG};
    for (int id : refused) {
        EXPECT_EQ(cell.handleMenuAction(id), -1) << id;
    }
    EXPECT_EQ(capturedLog()->count(QStringLiteral(", run: 0")) - before, int(std::size(refused)));
    // The stream switches are refused as well, but they come after the log count and so do not
    // take part in it.
    EXPECT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_MAIN_STREAM), -1);
    EXPECT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_SUB_STREAM), -1);
    EXPECT_EQ(syncs, 0);
    EXPECT_EQ(IPCHelper::getDeviceFlags(QStringLiteral("SN-MENU-3")), 0);
}

}  // namespace
