// The device manager page offscreen over devices in the process-wide
// tables: batch and manual add under the device limit with the group
// chooser answered for real, deletes, one-click address setup, network
// adaption, upgrade tracking, command results, the hub's device events,
// the filters' clear buttons, and the row buttons.

#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include "frmdevmgr_testing.h"
#include "db/userdbv2.h"
#include "quitipbox2.h"
#include "support/boxanswerer.h"
#include "support/chooseranswerer.h"
#include "ui/frmdevmgr/devaddinfo.h"
#include "ui/frmdevmgr/frmadddevice.h"
#include "ui/frmdevmgr/frmdevedit.h"
#include "ui/frmdevmgr/frmnetconf.h"
#include "ui/frmdevupgrade/frmdevupgrade.h"

namespace {

using devmgrtest::said;
using ostrel_test::Box;
using ostrel_test::BoxAnswerer;
using ostrel_test::ChooserAnswerer;
using ostrel_test::SignalRecorder;

// Cases drive one page through its widgets and through signals emitted on the hub, then compare
// the rows, the process-wide device tables and the recorded events. Those tables outlive a page,
// so a case that loops over variants empties them itself at the start of each pass.
class DevMgr : public devmgrtest::PageFixture
{
protected:
    // added, A-1 and A-3 ticked; the ticked ones in table order.
    QStringList threeAddedFirstAndLastTicked()
    {
        // A-2 stays unticked on purpose: it is the row that a batch operation must leave alone.
        for (const char *sn : {"A-1", "A-2", "A-3"}) {
            added(QString::fromLatin1(sn));
        }
        tickAdded(QStringLiteral("A-1"));
        tickAdded(QStringLiteral("A-3"));
        // Callers compare events against this list and not against the order of ticking, because
        // the table's own order is the one the operations follow.
        return addedTable()->getCheckedSerialNumbers();
    }
};

// A widget counts as visible only when its ancestors are shown too. The positive check on
// widgetAdded therefore proves that the page is up, which gives the two checks for hidden parts
// their meaning.
TEST_F(DevMgr, FormStartsWithTheSearchPanelAndManualAddHiddenAndCountsAtZero)
{
    EXPECT_FALSE(part<QWidget>("widgetSearched")->isVisible());
    EXPECT_FALSE(part<QPushButton>("btnAddManually")->isVisible());
    EXPECT_TRUE(part<QWidget>("widgetAdded")->isVisible());
    EXPECT_EQ(part<QLabel>("labelAddedCount")->text(), QStringLiteral("Added Devices: 0"));
    EXPECT_EQ(part<QLabel>("labelSearchedCount")->text(), QStringLiteral("Searched Devices: 0"));
    for (const char *name : {"btnOnlineDevice", "btnBatchDelete", "btnRefreshAdd", "btnUpgrade", "btnOneClickIPSetup",
                             "btnSearch", "btnBatchAdd", "btnCloseSearchTable"}) {
        EXPECT_EQ(part<QPushButton>(name)->size(), QSize(120, 30)) << name;
    }
    click("btnOnlineDevice");
    EXPECT_TRUE(part<QWidget>("widgetSearched")->isVisible());
    click("btnCloseSearchTable");
    EXPECT_FALSE(part<QWidget>("widgetSearched")->isVisible());

    // The overlays cover the page whatever its size.
    page->resize(1300, 760);
    // Qt holds a resize within the widget's minimum and maximum size, so the size is confirmed
    // first. Otherwise the overlays could be measured against a size the page never took.
    ASSERT_EQ(page->size(), QSize(1300, 760));
    // The casts give the three overlays one common type, which the braced list needs for its
    // elements.
    for (QWidget *overlay : {static_cast<QWidget *>(page->findChild<FrmNetConf *>()),
                             static_cast<QWidget *>(page->findChild<FrmDevEdit *>()),
                             static_cast<QWidget *>(page->findChild<FrmAddDevice *>())}) {
        // findChild gives null when there is no such child, so the case has to stop here before
        // the pointer is used.
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->size(), QSize(1300, 760));
        EXPECT_FALSE(overlay->isVisible());
    }
}

// Reads only the static meta-objects, so it needs neither a page nor the fixture. A slot that is
// added, renamed, moved or given other parameters fails here until the list follows.
TEST(DevMgrMeta, SlotsInTheirOrderAndNoSignals)
{
    // Signatures are in Qt's normalized form: a parameter taken as a const reference to QString is
    // listed as plain QString.
    const QStringList expected{
        "initForm()", "initWidget()", "initSignalSlots()", "onTableViewUpdate()", "onSrchTableRowCountChanged(uint)",
        "onAddedTableRowCountChanged(uint)", "on_btnSearch_clicked()", "on_btnBatchAdd_clicked()",
        "onSrchTableNetConfig(QString)", "on_btnOnlineDevice_clicked()", "on_btnBatchDelete_clicked()",
        "on_btnAddManually_clicked()", "on_btnRefreshAdd_clicked()", "on_btnUpgrade_clicked()",
        "on_btnOneClickIPSetup_clicked()", "onAddedTableNetConfig(QString)", "onAddedTableEditDev(QString)",
        "onAddedTableRemoveDev(QString)", "onDeviceSearched(QString)", "onDeviceLost(QString)",
        "onAddDevice(QString,QString)", "onRemoveDevice(QString)", "onAddDeviceManually(QVariant)",
        "onRenameGroup(QString,QString)", "onSubWidgetUpgradeBtnClicked(int)"};
    const QMetaObject &meta = FrmDevMgr::staticMetaObject;
    EXPECT_EQ(devmgrtest::ownSlots(meta), expected);
    // methodOffset leaves out what the base classes declare. The difference therefore counts the
    // signals, slots and invokable methods of the page's own class, and it can equal the 25
    // expected slots only if nothing but slots is declared.
    EXPECT_EQ(meta.methodCount() - meta.methodOffset(), expected.size()) << "no signals of its own";
    EXPECT_EQ(devmgrtest::ownSlots(FrmNetConf::staticMetaObject),
              QStringList({"initForm()", "initSignalSlots()", "on_btnOK_clicked()", "on_btnCancel_clicked()",
                           "slot_textChanged(QString)"}));
}

// The limit is on the total: devices already added plus those about to be. The question comes only
// when some but not all of the checked ones fit. With no room left the limit box comes instead,
// and the group chooser is not reached.
TEST_F(DevMgr, BatchAddKeepsToTheDeviceLimit)
{
    struct Case {
        const char *name;
        int alreadyAdded;
        int checked;
        int answer;      // to the question, when one comes
        QString group;   // chooser's pick; empty cancels
        QStringList boxTexts;
        int addedCount;  // the first ones of the checked list
    };
    const QString question = QStringLiteral("You can add up to 64 devices. Do you want to continue?");
    const QString limit = QStringLiteral("The maximum number of added devices has been reached!");
    const QString hall = QStringLiteral("Hall");
    // Room is 64 less those already added. 60 leaves 4, so 10 checked bring the question, and Yes
    // adds the first 4 while No adds none. 59 leaves 5, and 5 checked land exactly on 64 without a
    // question. 64 leaves none, so the limit box comes at once. The last row has ample room, so
    // only the cancelled chooser stops it.
    const Case cases[] = {
        {"over the limit, confirmed", 60, 10, QMessageBox::Yes, hall, {question}, 4},
        {"over the limit, declined", 60, 10, QMessageBox::No, hall, {question}, 0},
        {"within the limit", 59, 5, QMessageBox::No, hall, {}, 5},
        {"at the limit", 64, 2, QMessageBox::Yes, hall, {limit}, 0},
        {"chooser cancelled", 0, 3, QMessageBox::Yes, QString(), {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old page goes before the tables are cleared and before a new one is made. Assigning
        // the new page directly would build it while the old one still lived, and two pages would
        // then hear the same hub.
        page.reset();
        ostrel_test::clearDeviceTables();
        AppData::setGroups({GroupPara{QStringLiteral("Default"), {}}, GroupPara{hall, {}}});
        page = std::make_unique<FrmDevMgr>();
        page->show();
        fillAdded(c.alreadyAdded);
        // Appended out of name order: the table's order decides.
        for (int i = c.checked - 1; i >= 0; --i) {
            found(QStringLiteral("NEW-%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("10.0.0.%1").arg(i + 1));
        }
        for (int i = 0; i < c.checked; ++i) {
            tickFound(QStringLiteral("NEW-%1").arg(i, 2, 10, QLatin1Char('0')));
        }
        // Taken before the click, since added devices leave the search table and the order could
        // not be read afterwards.
        const QStringList order = searchTable()->getCheckedSerialNumbers();
        ASSERT_EQ(order.size(), c.checked);

        // The recorder and both answerers must exist before the click: the boxes and the chooser
        // come up during it, and the results are checked straight after it without a wait.
        SignalRecorder heard(IPCEvent::Instance());
        BoxAnswerer boxes([&](const Box &) { return c.answer; });
        ChooserAnswerer chooser(c.group);
        click("btnBatchAdd");

        QStringList texts;
        for (const Box &b : boxes.boxes) {
            texts << b.text;
        }
        EXPECT_EQ(texts, c.boxTexts);
        // The chooser is due when there is room and either no question came or it was answered
        // Yes. In "within the limit" the answer is No, but no box asks, so the chooser still
        // appears. In "declined" the question is in the list and the answer is No, so it doesn't.
        const bool asked = !c.boxTexts.contains(limit) && (c.boxTexts.isEmpty() || c.answer == QMessageBox::Yes);
        EXPECT_EQ(chooser.seen, asked ? 1 : 0);
        if (asked) {
            EXPECT_EQ(chooser.title, QStringLiteral("Select Group"));
            EXPECT_EQ(chooser.titleHeight, 35);
            EXPECT_EQ(chooser.parent, page.get());
        }
        QStringList expected;
        // With an addedCount of 0, mid gives an empty list, so the loop is skipped and the checks
        // below expect no event and no row.
        for (const QString &sn : order.mid(0, c.addedCount)) {
            expected << QStringLiteral("add Hall ") + sn;
            const auto dev = IPCHelper::getDevice(DEV_LIST_ADDED, sn);
            ASSERT_TRUE(dev) << sn.toStdString();
            EXPECT_EQ(dev->getGroupName(), hall);
        }
        EXPECT_EQ(said(heard), expected);
        // Only the newly added devices are expected in this list, 4 in the first case and not 64.
        // The filled-in ones count towards the limit without being part of it.
        EXPECT_EQ(IPCHelper::getDevices(DEV_LIST_ADDED).size(), c.addedCount);
        EXPECT_EQ(addedRows(), order.mid(0, c.addedCount));
        // What was not added must still be on offer: 10 checked and 4 added leave 6 rows.
        EXPECT_EQ(searchRows().size(), c.checked - c.addedCount);
    }
}

// The two sides of the boundary: with 63 there is room for one more and the overlay opens, with 64
// the limit box comes in its place.
TEST_F(DevMgr, ManualAddEntryKeepsToTheDeviceLimit)
{
    for (int already : {63, 64}) {
        SCOPED_TRACE(already);
        ostrel_test::clearDeviceTables();
        fillAdded(already);
        BoxAnswerer boxes([](const Box &) { return int(QMessageBox::Yes); });
        auto *overlay = page->findChild<FrmAddDevice *>();
        // The pass with 63 leaves the overlay open on the same page. Without this the pass with 64
        // would find it visible whatever the button did.
        overlay->hide();
        click("btnAddManually");
        if (already == 64) {
            // Stops the case when no box came, because the next lines index the first one.
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Confirm"));
            EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("The maximum number of added devices has been reached!"));
            EXPECT_FALSE(overlay->isVisible());
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_TRUE(overlay->isVisible());
        }
    }
}

// The order is the point: one scan for the whole batch, then adapt and add in turn for each
// device. Adapting all of them first and adding them afterwards would fail, and so would a scan
// for each device.
TEST_F(DevMgr, NetworkAdaptionScansOnceAndAdaptsEachDeviceJustBeforeItsAddition)
{
    for (bool adaption : {true, false}) {
        SCOPED_TRACE(adaption);
        ostrel_test::clearDeviceTables();
        AppData::setGroups({GroupPara{QStringLiteral("Default"), {}}, GroupPara{QStringLiteral("Hall"), {}}});
        setAdaption(adaption);
        const QStringList serials{QStringLiteral("AD-1"), QStringLiteral("AD-2"), QStringLiteral("AD-3")};
        for (const QString &sn : serials) {
            found(sn, QStringLiteral("10.0.1.%1").arg(serials.indexOf(sn) + 1));
            tickFound(sn);
        }
        // Read while the rows are still in the search table, because the batch add takes them out
        // of it.
        const QStringList order = searchTable()->getCheckedSerialNumbers();
        SignalRecorder heard(IPCEvent::Instance());
        ChooserAnswerer chooser(QStringLiteral("Hall"));
        click("btnBatchAdd");
        QStringList expected;
        if (adaption) {
            expected << QStringLiteral("scan");
        }
        for (const QString &sn : order) {
            if (adaption) {
                expected << QStringLiteral("adapt ") + sn;
            }
            expected << QStringLiteral("add Hall ") + sn;
        }
        EXPECT_EQ(said(heard), expected);
        for (const QString &sn : serials) {
            // The page is kept for the second pass, which adds the same serials again, so their
            // rows are taken out by hand. Clearing the process-wide tables at the top of the loop
            // is a separate step.
            addedTable()->removeRow(sn);
        }
    }
}

TEST_F(DevMgr, NothingCheckedWarnsAndSendsNothing)
{
    // Each table gets one unticked row, so the warning is shown to come from the missing tick and
    // not from an empty table.
    found(QStringLiteral("F-1"), QStringLiteral("10.0.0.1"));
    added(QStringLiteral("A-1"));
    for (const char *button : {"btnBatchAdd", "btnBatchDelete", "btnOneClickIPSetup"}) {
        SCOPED_TRACE(button);
        SignalRecorder heard(IPCEvent::Instance());
        BoxAnswerer boxes([](const Box &) { return int(QMessageBox::Yes); });
        // The chooser would pick a group if it came up, so a count of zero shows that the
        // selection is checked before a group is asked for.
        ChooserAnswerer chooser(QStringLiteral("Hall"));
        click(button);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Alert"));
        EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Please Select Device!"));
        EXPECT_EQ(chooser.seen, 0);
        EXPECT_TRUE(said(heard).isEmpty());
    }
}

// Setup needs the scan's result before the first device, so "scan" has to lead the list. The
// unticked A-2 must not appear in it.
TEST_F(DevMgr, OneClickSetupScansOnceThenSetsUpEachCheckedDevice)
{
    const QStringList order = threeAddedFirstAndLastTicked();
    ASSERT_EQ(order.size(), 2);
    SignalRecorder heard(IPCEvent::Instance());
    // No box is expected. The answerer is here so that one would be noted, and its No would hold
    // the operation back and fail the event check as well.
    BoxAnswerer boxes([](const Box &) { return int(QMessageBox::No); });
    click("btnOneClickIPSetup");
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(said(heard), QStringList({QStringLiteral("scan"), QStringLiteral("oneclick ") + order[0],
                                        QStringLiteral("oneclick ") + order[1]}));
}

// Deletion works on the ticks and not on the rows in view. A-3 doesn't match the filter text and
// is still removed.
TEST_F(DevMgr, DeletesRemoveEveryCheckedDeviceWithoutAQuestion)
{
    const QStringList order = threeAddedFirstAndLastTicked();
    // A checked row that the filter hides goes as well.
    part<QLineEdit>("lEditAddedTabFilter")->setText(QStringLiteral("A-1"));
    // One row left in the model proves that the filter has taken effect. Without that the case
    // would not cover a hidden ticked row.
    ASSERT_EQ(addedTable()->model()->rowCount(), 1);
    SignalRecorder heard(IPCEvent::Instance());
    BoxAnswerer boxes([](const Box &) { return int(QMessageBox::No); });
    click("btnBatchDelete");
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(said(heard), QStringList({QStringLiteral("remove ") + order[0], QStringLiteral("remove ") + order[1]}));
    // A-2 doesn't match the filter either, so the filter is lifted before the remaining rows are
    // read.
    part<QLineEdit>("lEditAddedTabFilter")->clear();
    EXPECT_EQ(addedRows(), QStringList{QStringLiteral("A-2")});
    EXPECT_EQ(part<QLabel>("labelAddedCount")->text(), QStringLiteral("Added Devices: 1"));

    // Drops the two batch events so that the row button's own event can be compared alone.
    heard.clear();
    // The row buttons go by position: in this file 0 opens the edit overlay, 1 the network
    // overlay, and 2 removes the device.
    clickRowButton(QStringLiteral("A-2"), 2);
    EXPECT_EQ(said(heard), QStringList{QStringLiteral("remove A-2")});
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(addedRows().isEmpty());
}

// The page counts outstanding upgrades: the panel's signal sets how many were started, each done
// report takes one off, and an abort drops the rest. Only when none is left do the operations come
// back, and the stored firmware is cleared once.
TEST_F(DevMgr, UpgradesInProgressHoldTheOperationsUntilTheLastIsDoneOrAborted)
{
    added(QStringLiteral("A-1"));
    auto *upgrade = page->findChild<FrmDevUpgrade *>();
    auto *edit = page->findChild<FrmDevEdit *>();
    ASSERT_TRUE(upgrade && edit);
    const char *held[] = {"btnBatchDelete", "btnRefreshAdd", "btnUpgrade", "btnOneClickIPSetup"};
    // Checks the four held buttons and the row's edit button, which is probed by its effect,
    // whether the edit overlay opens. The overlay is hidden before and after the probe, so one
    // left open can't pass for a fresh one.
    auto operationsEnabled = [&](bool enabled) {
        for (const char *name : held) {
            EXPECT_EQ(part<QPushButton>(name)->isEnabled(), enabled) << name;
        }
        edit->hide();
        clickRowButton(QStringLiteral("A-1"), 0);
        EXPECT_EQ(edit->isVisible(), enabled) << "the row's edit button";
        edit->hide();
    };
    IPCEvent *hub = IPCEvent::Instance();
    struct Case {
        const char *name;
        int started;
        int doneBeforeEnd;
        bool abort;
    };
    // In the first case two of three reports come in and the third ends the batch. In the last,
    // one report comes in and the abort has to write off the other two.
    for (const Case &c : {Case{"all done", 3, 2, false}, Case{"aborted at once", 3, 0, true},
                          Case{"aborted after one", 3, 1, true}}) {
        SCOPED_TRACE(c.name);
        SignalRecorder heard(IPCEvent::Instance());
        emit upgrade->sig_upgradeClicked(c.started);
        operationsEnabled(false);
        for (int i = 0; i < c.doneBeforeEnd; ++i) {
            emit hub->sig_upgradeDone(QStringLiteral("A-1"), true);
        }
        operationsEnabled(false);
        // Clearing must wait for the end: with 3 started and 2 done, one upgrade is still pending
        // and nothing may be sent yet.
        EXPECT_TRUE(said(heard).isEmpty());
        if (c.abort) {
            emit hub->sig_upgradeAbort();
        } else {
            // The last report says the upgrade failed. It counts towards the end like a success,
            // otherwise one failed device would hold the operations for good.
            emit hub->sig_upgradeDone(QStringLiteral("A-1"), false);
        }
        operationsEnabled(true);
        EXPECT_EQ(said(heard), QStringList{QStringLiteral("clearfw")});
    }

    // A report with nothing pending keeps everything enabled and clears again.
    SignalRecorder heard(IPCEvent::Instance());
    // This follows a batch aborted with two reports outstanding. Had the abort left the count at
    // 2, this late report would bring it to 1, and neither the enabled buttons nor the clearing
    // would be seen.
    emit hub->sig_upgradeDone(QStringLiteral("A-1"), true);
    operationsEnabled(true);
    EXPECT_EQ(said(heard), QStringList{QStringLiteral("clearfw")});
    // A batch of none holds nothing.
    emit upgrade->sig_upgradeClicked(0);
    // With no device started, no done report would follow to release the buttons, so a count of
    // zero must not disable them.
    operationsEnabled(true);
}

// The last argument of the signal decides where the text goes: true shows it in the tip box and
// leaves the table alone, false writes it into the device's firmware cell and shows no tip.
TEST_F(DevMgr, CommandResultsGoToTheTipBoxOrToTheRowsUpgradeCell)
{
    added(QStringLiteral("A-1"));
    added(QStringLiteral("A-2"));
    IPCEvent *hub = IPCEvent::Instance();
    auto firmware = [&] { return column(addedTable(), AddedTableModel::ColFirmware); };
    const QStringList before = firmware();

    // The tip box is one object for the whole process and may still be up from earlier, so it is
    // hidden before its appearance is checked.
    QUITipBox2::Instance()->hide();
    emit hub->sig_cmdResult(QStringLiteral("A-1"), 0, QStringLiteral("upgrade sent"), true);
    QUITipBox2 *tip = QUITipBox2::Instance();
    EXPECT_TRUE(tip->isVisible());
    QStringList tipTexts;
    // The texts of all labels are gathered, so the check depends neither on which label holds the
    // message nor on label names.
    for (QLabel *label : tip->findChildren<QLabel *>()) {
        tipTexts << label->text();
    }
    EXPECT_TRUE(tipTexts.contains(QStringLiteral("upgrade sent"))) << tipTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(tipTexts.contains(QStringLiteral("Firmware Upgrade")));
    EXPECT_EQ(firmware(), before);
    // Hidden again so that the last check can tell that the second result did not bring it up.
    tip->hide();

    emit hub->sig_cmdResult(QStringLiteral("A-2"), 0, QStringLiteral("50%"), false);
    QStringList expected = before;
    // Only the cell in A-2's row changes. The column and the serials are read in the same row
    // order, so the position of the serial is the position of its cell.
    expected[addedRows().indexOf(QStringLiteral("A-2"))] = QStringLiteral("50%");
    EXPECT_EQ(firmware(), expected);
    EXPECT_FALSE(tip->isVisible());
}

// The hub's signals carry only serials, so the page has to look each device up in the process-wide
// tables. That is why a table is changed first and the signal emitted after it.
TEST_F(DevMgr, DeviceEventsMoveRowsBetweenTheTables)
{
    IPCEvent *hub = IPCEvent::Instance();
    auto dev = found(QStringLiteral("F-1"), QStringLiteral("10.0.0.1"));
    found(QStringLiteral("F-2"), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(searchRows(), QStringList({QStringLiteral("F-1"), QStringLiteral("F-2")}));
    EXPECT_EQ(part<QLabel>("labelSearchedCount")->text(), QStringLiteral("Searched Devices: 2"));

    // Each announcement of a device that is not added is a row.
    emit hub->sig_deviceSearched(QStringLiteral("F-2"));
    // One row came from found() above and one from this repeated announcement: repeats are not
    // merged.
    EXPECT_EQ(searchRows().count(QStringLiteral("F-2")), 2);
    emit hub->sig_deviceLost(QStringLiteral("F-2"));
    // Two losses answer the two rows. The check asks only that none remains, not whether the first
    // loss already took both.
    emit hub->sig_deviceLost(QStringLiteral("F-2"));
    EXPECT_FALSE(searchRows().contains(QStringLiteral("F-2")));

    // Added: it leaves the search table; removed while still found: back.
    ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev));
    emit hub->sig_addDevice(QStringLiteral("Default"), QStringLiteral("F-1"));
    EXPECT_EQ(addedRows(), QStringList{QStringLiteral("F-1")});
    EXPECT_FALSE(searchRows().contains(QStringLiteral("F-1")));

    // Found again while added: a log line only.
    emit hub->sig_deviceSearched(QStringLiteral("F-1"));
    EXPECT_FALSE(searchRows().contains(QStringLiteral("F-1")));
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmdvmg) new searched F-1 already in added list"), Logger::Warning),
              1);

    // F-1 leaves only the added list and is still among the searched devices, which is why the
    // signal brings its row back to the search table.
    IPCHelper::removeDevice(DEV_LIST_ADDED, QStringLiteral("F-1"));
    emit hub->sig_removeDevice(QStringLiteral("F-1"));
    EXPECT_TRUE(addedRows().isEmpty());
    EXPECT_EQ(searchRows(), QStringList{QStringLiteral("F-1")});

    // Removed and no longer found: gone from both.
    added(QStringLiteral("A-9"));
    IPCHelper::removeDevice(DEV_LIST_ADDED, QStringLiteral("A-9"));
    emit hub->sig_removeDevice(QStringLiteral("A-9"));
    EXPECT_TRUE(addedRows().isEmpty());
    EXPECT_FALSE(searchRows().contains(QStringLiteral("A-9")));

    // Serials nobody knows change nothing.
    emit hub->sig_addDevice(QStringLiteral("Default"), QStringLiteral("GHOST"));
    emit hub->sig_deviceSearched(QStringLiteral("GHOST"));
    emit hub->sig_deviceLost(QStringLiteral("GHOST"));
    emit hub->sig_removeDevice(QStringLiteral("GHOST"));
    // Same state as before the four signals: a serial that the lookup doesn't find must neither
    // make a row nor remove another device's.
    EXPECT_TRUE(addedRows().isEmpty());
    EXPECT_EQ(searchRows(), QStringList{QStringLiteral("F-1")});
}

// A rename has to reach three places: the device objects, the group column on the page, and the
// rows in the database. A-2 in another group shows that only matching devices change.
TEST_F(DevMgr, ARenamedGroupRegroupsTheAddedDevicesOfBothListsAndTheirStoredRows)
{
    QTemporaryDir dir;
    UserDBV2 *db = UserDBV2::Instance();
    AppData::LoginMethod = 0;
    ASSERT_TRUE(db->open(dir.filePath(QStringLiteral("user_admin.db"))));
    IPCHelper::getDbDevices();  // the row cache mirrors the empty file
    auto a = added(QStringLiteral("A-1"), DEV_LIST_ADDED, QStringLiteral("Hall"));
    auto m = added(QStringLiteral("M-1"), DEV_LIST_MANUAL, QStringLiteral("Hall"));
    auto d = added(QStringLiteral("A-2"), DEV_LIST_ADDED, QStringLiteral("Default"));
    for (const auto &dev : {a, m, d}) {
        // The devices are written under the old group first, so that the rename has stored rows to
        // change.
        IPCHelper::addDeviceToDb(dev);
    }
    emit IPCEvent::Instance()->sig_renameGroup(QStringLiteral("Hall"), QStringLiteral("Lobby"));
    // The pointers held here are the very objects in the tables, so the new name shows without
    // looking the devices up again.
    EXPECT_EQ(a->getGroupName(), QStringLiteral("Lobby"));
    EXPECT_EQ(m->getGroupName(), QStringLiteral("Lobby"));
    EXPECT_EQ(d->getGroupName(), QStringLiteral("Default"));
    const QStringList groups = column(addedTable(), AddedTableModel::ColGroup);
    // One for A-1 and one for M-1: the added table shows the devices of both lists.
    EXPECT_EQ(groups.count(QStringLiteral("Lobby")), 2) << groups.join(QLatin1Char(',')).toStdString();

    QList<DbDevice> rows;
    ASSERT_TRUE(db->getDevices(rows));
    QStringList stored;
    for (const DbDevice &row : rows) {
        stored << row.basic.SN + QLatin1Char('=') + row.basic.DeviceGroup;
    }
    // Sorted so that the comparison doesn't hang on the order in which the database returns its
    // rows.
    stored.sort();
    EXPECT_EQ(stored, QStringList({QStringLiteral("A-1=Lobby"), QStringLiteral("A-2=Default"),
                                   QStringLiteral("M-1=Lobby")}));
    // The database object outlives this case while the temporary directory is deleted at its end,
    // so the file is closed first.
    db->close();
}

TEST_F(DevMgr, FilterClearButtonsShowWithTextAndClearIt)
{
    for (const char *name : {"lEditSearchTabFilter", "lEditAddedTabFilter"}) {
        SCOPED_TRACE(name);
        auto *edit = part<QLineEdit>(name);
        QToolButton *clear = edit->findChild<QToolButton *>();
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->property("name").toString(), QStringLiteral("tbtnFilterClose"));
        EXPECT_EQ(clear->property("func").toString(), QStringLiteral("clear"));
        EXPECT_EQ(clear->toolTip(), QStringLiteral("Clear"));
        // The search panel starts hidden, and nothing inside a hidden panel counts as visible, so
        // it is opened before the search filter's button is checked.
        click("btnOnlineDevice");
        EXPECT_FALSE(clear->isVisible());
        QTest::keyClicks(edit, QStringLiteral("A-"));
        EXPECT_TRUE(clear->isVisible());
        clear->click();
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_FALSE(clear->isVisible());
        // Typing and setText are both tried. Qt emits textEdited only for typing but textChanged
        // for both, so a button tied to textEdited would fail here.
        edit->setText(QStringLiteral("x"));
        EXPECT_TRUE(clear->isVisible());
        edit->setText(QString());
        EXPECT_FALSE(clear->isVisible());
    }
}

// What counts is the list that holds the device: one in the manual list gets the alert in place of
// the overlay, while searched devices and those added from the search can be configured.
TEST_F(DevMgr, NetworkButtonsOpenTheOverlayExceptForDevicesAddedByAddress)
{
    auto *overlay = page->findChild<FrmNetConf *>();
    found(QStringLiteral("F-1"), QStringLiteral("10.0.0.1"));
    auto lan = added(QStringLiteral("A-1"));
    // A-1 is put in the searched list as well, the state of a device that was added and is still
    // being found.
    IPCHelper::insertDeviceToHash(DEV_LIST_SEARCHED, lan);
    added(QStringLiteral("M-1"), DEV_LIST_MANUAL);
    struct Case {
        const char *name;
        std::function<void()> press;
        bool opens;
    };
    const Case cases[] = {
        {"search row", [&] { emit searchTable()->sig_btnNetConfigClicked(QStringLiteral("F-1")); }, true},
        {"added from the search", [&] { clickRowButton(QStringLiteral("A-1"), 1); }, true},
        {"added by address", [&] { clickRowButton(QStringLiteral("M-1"), 1); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the overlay open, which would hide a button that does
        // nothing and break the check for M-1.
        overlay->hide();
        BoxAnswerer boxes([](const Box &) { return int(QMessageBox::Yes); });
        c.press();
        EXPECT_EQ(overlay->isVisible(), c.opens);
        if (c.opens) {
            EXPECT_TRUE(boxes.boxes.empty());
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Alert"));
            EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Manually adding devices cannot be modified"));
        }
    }
}

// The add overlay's record as the page gets it.
DevAddInfo addInfo(const QString &ip, bool defaultAccount)
{
    DevAddInfo info;
    info.group = QStringLiteral("Hall");
    info.name = QStringLiteral("Door");
    info.ip = ip;
    info.type = QStringLiteral("IPC");
    info.userName = QStringLiteral("admin");
    // With the default mark the password is left empty, so whatever the device ends up with must
    // have come from elsewhere than this record.
    info.password = defaultAccount ? QString() : QStringLiteral("Typed#42");
    info.defaultAccount = defaultAccount;
    return info;
}

TEST_F(DevMgr, ManualAddReusesAFoundDeviceAtThatAddress)
{
    found(QStringLiteral("F-7"), QStringLiteral("10.0.0.7"));
    SignalRecorder heard(IPCEvent::Instance());
    // Emitting the overlay's signal hands the record straight to the page, so the overlay's own
    // input checks play no part.
    emit page->findChild<FrmAddDevice *>()->sig_addDeviceOK(
        QVariant::fromValue(addInfo(QStringLiteral("10.0.0.7"), false)));
    const auto dev = IPCHelper::getDevice(DEV_LIST_ADDED, QStringLiteral("F-7"));
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->getAlias(), QStringLiteral("Door"));
    EXPECT_EQ(dev->getGroupName(), QStringLiteral("Hall"));
    EXPECT_EQ(dev->getUserName(), QStringLiteral("admin"));
    EXPECT_EQ(dev->getPassword(), QStringLiteral("Typed#42"));
    EXPECT_TRUE(IPCHelper::getDevices(DEV_LIST_MANUAL).isEmpty());
    EXPECT_EQ(said(heard), QStringList{QStringLiteral("add Hall F-7")});
    EXPECT_EQ(addedRows(), QStringList{QStringLiteral("F-7")});
    EXPECT_TRUE(searchRows().isEmpty());
}

TEST_F(DevMgr, ManualAddOfAnUnknownAddressMakesAPlaceholderDevice)
{
    found(QStringLiteral("F-7"), QStringLiteral("10.0.0.7"));
    for (bool adaption : {false, true}) {
        SCOPED_TRACE(adaption);
        ostrel_test::clearDeviceTables();
        setAdaption(adaption);
        SignalRecorder heard(IPCEvent::Instance());
        emit page->findChild<FrmAddDevice *>()->sig_addDeviceOK(
            QVariant::fromValue(addInfo(QStringLiteral("10.0.5.5"), false)));
        const QList<QSharedPointer<WyvNetDevice>> manual = IPCHelper::getDevices(DEV_LIST_MANUAL);
        ASSERT_EQ(manual.size(), 1);
        const auto &dev = manual[0];
        const WyvDevSrchUserData r = dev->getUserData();
        // The length is bounded by the array's size, so a serial that fills the array without a
        // closing zero is read correctly.
        const QString sn = QString::fromLatin1(r.serialNo, int(qstrnlen(r.serialNo, sizeof r.serialNo)));
        // The serial is made anew for each device, so only its form can be checked: exactly 32
        // characters from 0-9 and A-F. The events below are built from the serial read here.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(sn).hasMatch()) << sn.toStdString();
        EXPECT_EQ(QString::fromLatin1(r.address), QStringLiteral("10.0.5.5"));
        EXPECT_EQ(r.deviceType, 0xA0000001u);
        EXPECT_EQ(r.rtspPort, 554);
        EXPECT_EQ(r.httpPort, 80);
        EXPECT_EQ(r.channelNum, 1);
        EXPECT_EQ(r.streamNumPerChannel, 2);
        EXPECT_EQ(r.streamCount, 2);
        EXPECT_EQ(r.netProtocolSet, 151);
        EXPECT_EQ(r.mirvpVersion, 65537);
        EXPECT_EQ(r.odm, 1);
        EXPECT_EQ(r.cmdProtocol, 0);
        EXPECT_EQ(r.dhcp, 0);
        EXPECT_EQ(QString::fromLatin1(r.mac), QString());
        EXPECT_FALSE(dev->isLan());
        EXPECT_EQ(dev->getAlias(), QStringLiteral("Door"));
        EXPECT_EQ(dev->getGroupName(), QStringLiteral("Hall"));
        EXPECT_EQ(dev->getPassword(), QStringLiteral("Typed#42"));
        EXPECT_TRUE(IPCHelper::getDevices(DEV_LIST_ADDED).isEmpty());
        QStringList expected;
        if (adaption) {
            expected << QStringLiteral("scan") << QStringLiteral("adapt ") + sn;
        }
        expected << QStringLiteral("add Hall ") + sn;
        EXPECT_EQ(said(heard), expected);
        EXPECT_TRUE(addedRows().contains(sn));
        // The same page serves the next pass, so the placeholder's row is removed here.
        addedTable()->removeRow(sn);
    }
}

TEST_F(DevMgr, ManualAddWithTheDefaultMarkTakesThePasswordFromTheSettingsAndShowsItNowhere)
{
    emit page->findChild<FrmAddDevice *>()->sig_addDeviceOK(
        QVariant::fromValue(addInfo(QStringLiteral("10.0.5.6"), true)));
    const QList<QSharedPointer<WyvNetDevice>> manual = IPCHelper::getDevices(DEV_LIST_MANUAL);
    ASSERT_EQ(manual.size(), 1);
    // The record came with an empty password, so this value can only have been filled in by the
    // page's handling of the default mark.
    EXPECT_EQ(manual[0]->getPassword(), devdialogs::kDefaultPassword);

    // Not on the page, nor in the edit overlay opened for that device.
    const WyvDevSrchUserData r = manual[0]->getUserData();
    const QString sn = QString::fromLatin1(r.serialNo, int(qstrnlen(r.serialNo, sizeof r.serialNo)));
    // The edit overlay is opened first so that its fields are filled for this device when the
    // texts are searched.
    clickRowButton(sn, 0);
    ASSERT_TRUE(page->findChild<FrmDevEdit *>()->isVisible());
    // findChildren goes through all levels and includes hidden widgets, so the overlays' fields
    // are covered along with the page's own.
    for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
        EXPECT_FALSE(edit->text().contains(devdialogs::kDefaultPassword)) << edit->objectName().toStdString();
        EXPECT_FALSE(edit->placeholderText().contains(devdialogs::kDefaultPassword));
    }
    for (QLabel *label : page->findChildren<QLabel *>()) {
        EXPECT_FALSE(label->text().contains(devdialogs::kDefaultPassword)) << label->objectName().toStdString();
    }
    for (int row = 0; row < addedTable()->model()->rowCount(); ++row) {
        for (int col = 0; col < addedTable()->model()->columnCount(); ++col) {
            // data() without a role gives the display text, so this covers what the cells show and
            // not what the model may keep under other roles.
            EXPECT_FALSE(addedTable()->model()->index(row, col).data().toString().contains(devdialogs::kDefaultPassword));
        }
    }
}

// The record travels as a QVariant, so its type is known only at run time. Anything but a
// DevAddInfo must be dropped with one warning, even a string that is itself a valid address.
TEST_F(DevMgr, AManualAddRecordOfAnotherTypeAddsNothing)
{
    for (const QVariant &var : {QVariant(), QVariant(42), QVariant(QStringLiteral("10.0.5.7"))}) {
        // An invalid QVariant has no type name and gives null, which is replaced by a word before
        // it goes into the trace.
        SCOPED_TRACE(var.typeName() ? var.typeName() : "invalid");
        SignalRecorder heard(IPCEvent::Instance());
        // The log is emptied for each value, so the count of 1 below belongs to this pass alone.
        capturedLog()->clear();
        emit page->findChild<FrmAddDevice *>()->sig_addDeviceOK(var);
        EXPECT_TRUE(said(heard).isEmpty());
        EXPECT_TRUE(IPCHelper::getAllDevices().isEmpty());
        EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmdvmg) add info of type"), Logger::Warning), 1);
    }
}

}  // namespace
