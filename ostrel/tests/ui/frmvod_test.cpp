// The playback page offscreen: its device tree through the worker hub, the
// date box with the month query and marks, the day query and its bars, the
// control states, and playback over the scripted device with a real
// playback cell. Run once in UTC and once in New York.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <limits>

#include <gtest/gtest.h>

#include "app/appdata.h"
#include "app/appevent.h"
#include "frmvod_testing.h"
#include "ipc/diskspacemonitor.h"
#include "loading.h"
#include "quisplash.h"
#include "support/boxanswerer.h"
#include "support/capturedlog.h"
#include "support/scopedclock.h"
#include "testsupport/wait_qt.h"
#include "ui/frmvod/frmvoddownload.h"
#include "ui/frmvod/vodtimeline.h"
#include "vodcell_testing.h"

namespace {

using frmvod_test::answerDay;
using frmvod_test::Devices;
using frmvod_test::fragment;
using frmvod_test::OpenPage;
using ostrel::testsupport::waitUntilPumping;
using Slot = ScriptedDevice::Slot;

constexpr std::chrono::seconds kLong(60);
// An ordinary 24-hour day in both zones, and past by the fixture's clock, so a day query for it
// runs to 23:59:59 and not to the current time.
const QDate kDay(2024, 3, 9);
// 2024-03-09 10:00:00 UTC: the first stamp the feeder sends.
constexpr int64_t kFirstStamp = 1709978400000;

// Times are built in local time, so at(kDay, 10) lies 36000 seconds into the day in both runs
// although the two instants differ.
QDateTime at(const QDate &d, int h, int m = 0, int s = 0)
{
    return QDateTime(d, QTime(h, m, s), Qt::LocalTime);
}

bool busyShown(OpenPage &page)
{
    // Loading is one shared object, so its parent tells whether it covers this page's left column.
    // isHidden() is the widget's own flag and works on a page that was never shown, where
    // isVisible() would be false in any case.
    return Loading::Instance()->parentWidget() == page.ui->widgetLeft && !Loading::Instance()->isHidden();
}

// Every test starts from local login, English, paved display, the clock
// standing at noon of the 20th.
class PageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initClientResources();
        // The settings are process-wide and have to stand before the page is built: the download
        // button and the display mode button take their first state from them.
        AppData::LoginMethod = 0;
        AppData::Language = 1;
        BackupRecovery backup = AppData::backupRecovery();
        backup.globalVideo.VideoScaleMode = 2;
        AppData::setBackupRecovery(backup);
        page = std::make_unique<OpenPage>();
        page->resize(1187, 722);
    }
    void TearDown() override
    {
        // Playback stops before the page goes, and the page goes here, before the fixture's
        // devices are destroyed. LoginMethod is put back because it outlives the test.
        page->stopAll();
        page.reset();
        vodcell_test::hideTip();
        AppData::LoginMethod = 0;
    }

    // Checks the device and loads `list` as the answer for kDay.
    void loadDay(const QString &sn, const QList<VodFragment> &list)
    {
        page->check(sn, true);
        page->ui->dateEdit->setDate(kDay);
        page->queryDay(kDay);
        // No device answers in these tests; the answer is injected. It must carry dayQueryId as
        // queryDay() has just set it, since the page drops an answer with any other id.
        answerDay(sn, page->dayQueryId, list);
    }

    // Members are built in this order and SetUp comes later, so the devices and the page start
    // with the clock already standing still.
    meltra_test::ScopedClock clock{at(QDate(2024, 3, 20), 12)};
    Devices devices;
    std::unique_ptr<OpenPage> page;
};

// ---- device tree ----

TEST_F(PageTest, TreeShowsGroupsAndDevicesExpandedWithAliasesAsPlainText)
{
    // The log is shared by the program. Clearing it lets the check at the end count exactly one
    // error.
    capturedLog()->clear();
    emit IPCEvent::Instance()->sig_addGroup(QStringLiteral("Yard"));
    devices.add(QStringLiteral("SN-A"), QStringLiteral("Default"), true, QStringLiteral("<b>cam</b>"));
    devices.add(QStringLiteral("SN-B"), QStringLiteral("Yard"), false);
    emit IPCEvent::Instance()->sig_addDevice(QStringLiteral("Yard"), QStringLiteral("SN-MISSING"));

    QTreeWidget *tree = page->ui->treeWidget;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("Device List"));
    // Qt::UserRole + 1 holds the item's level: 0 for the root, 1 for a group, 2 for a device.
    // Qt::UserRole holds a device's serial number.
    EXPECT_EQ(top->data(0, Qt::UserRole + 1).toInt(), 0);
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(top->child(0)->text(0), QStringLiteral("Yard"));
    EXPECT_EQ(top->child(1)->text(0), QStringLiteral("Default"));
    EXPECT_EQ(top->child(1)->data(0, Qt::UserRole + 1).toInt(), 1);
    EXPECT_TRUE(top->isExpanded());
    EXPECT_TRUE(top->child(0)->isExpanded());
    EXPECT_TRUE(top->child(1)->isExpanded());

    QTreeWidgetItem *a = page->item(QStringLiteral("SN-A"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->parent(), top->child(1));
    EXPECT_EQ(a->text(0), QStringLiteral("<b>cam</b>"));
    EXPECT_EQ(a->toolTip(0), QStringLiteral("&lt;b&gt;cam&lt;/b&gt;")) << "a tool tip would render the tags";
    EXPECT_EQ(a->data(0, Qt::UserRole).toString(), QStringLiteral("SN-A"));
    EXPECT_EQ(a->data(0, Qt::UserRole + 1).toInt(), 2);
    EXPECT_EQ(a->checkState(0), Qt::Unchecked);
    QTreeWidgetItem *b = page->item(QStringLiteral("SN-B"));
    // QIcon has no comparison of its own, so the icons are compared as drawn pixels.
    auto picture = [](QTreeWidgetItem *i) { return i->icon(0).pixmap(16, 16).toImage(); };
    ASSERT_FALSE(a->icon(0).isNull());
    EXPECT_NE(picture(a), picture(b)) << "online and offline look apart";
    // The state is changed first and announced second; the page is expected to draw the new icon
    // on the notice, using the state it then finds.
    Devices::setOnline(QStringLiteral("SN-B"), true);
    emit IPCEvent::Instance()->sig_deviceStatusChaned(QStringLiteral("SN-B"));
    EXPECT_EQ(picture(a), picture(b));
    EXPECT_EQ(b->parent(), top->child(0));
    EXPECT_EQ(page->item(QStringLiteral("SN-MISSING")), nullptr);
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmvod) SN-MISSING not find"), Logger::Error), 1);
}

TEST_F(PageTest, GroupChangesKeepTheDefaultGroupAndTheCheckedDevice)
{
    devices.add(QStringLiteral("SN-A"), QStringLiteral("Default"));
    devices.add(QStringLiteral("SN-B"), QStringLiteral("Yard"));
    devices.add(QStringLiteral("SN-C"), QStringLiteral("Gate"));
    // A checked device is the one with something to lose: the rename, the move and the new name
    // below must each leave its check mark in place.
    page->check(QStringLiteral("SN-B"), true);

    emit IPCEvent::Instance()->sig_renameGroup(QStringLiteral("Yard"), QStringLiteral("Garden"));
    ASSERT_NE(page->group(QStringLiteral("Garden")), nullptr);
    EXPECT_EQ(page->group(QStringLiteral("Yard")), nullptr);
    EXPECT_EQ(page->item(QStringLiteral("SN-B"))->checkState(0), Qt::Checked);

    // Nobody announced a group called Porch; the move itself has to create it. Garden stays in the
    // tree although it is now empty.
    emit IPCEvent::Instance()->sig_switchDevGroup(QStringLiteral("Garden"), QStringLiteral("Porch"), QStringLiteral("SN-B"));
    QTreeWidgetItem *moved = page->item(QStringLiteral("SN-B"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->parent(), page->group(QStringLiteral("Porch")));
    EXPECT_EQ(moved->checkState(0), Qt::Checked);
    EXPECT_EQ(moved->data(0, Qt::UserRole + 1).toInt(), 2);
    EXPECT_EQ(page->group(QStringLiteral("Garden"))->childCount(), 0);
    // Unchecking a device clears currentSn and the loaded day, so a move that took the item out
    // and put it back unchecked would show up here.
    EXPECT_EQ(page->currentSn, QStringLiteral("SN-B"));

    // Deleting Default removes its devices but keeps the group item. Deleting Gate removes the
    // group together with SN-C.
    emit IPCEvent::Instance()->sig_deleteGroup(QStringLiteral("Default"));
    ASSERT_NE(page->group(QStringLiteral("Default")), nullptr) << "the default group keeps its item";
    EXPECT_EQ(page->group(QStringLiteral("Default"))->childCount(), 0);
    emit IPCEvent::Instance()->sig_deleteGroup(QStringLiteral("Gate"));
    EXPECT_EQ(page->group(QStringLiteral("Gate")), nullptr);
    EXPECT_EQ(page->item(QStringLiteral("SN-C")), nullptr);

    emit IPCEvent::Instance()->sig_deviceNameChanged(QStringLiteral("SN-B"), QStringLiteral("Porch <i>1</i>"));
    EXPECT_EQ(page->item(QStringLiteral("SN-B"))->text(0), QStringLiteral("Porch <i>1</i>"));
    EXPECT_EQ(page->item(QStringLiteral("SN-B"))->checkState(0), Qt::Checked);
}

TEST_F(PageTest, SearchMatchesAnyPartInAnyCaseAndNeverHidesGroups)
{
    devices.add(QStringLiteral("SN-A"), QStringLiteral("Default"), true, QStringLiteral("Front Door"));
    devices.add(QStringLiteral("SN-B"), QStringLiteral("Yard"), true, QStringLiteral("Back yard"));
    struct Case {
        const char *text;
        bool frontShown, backShown;
    };
    // The text is matched against the alias: "o" is in "Front Door" but not in "Back yard".
    // "nothing" hides both devices and must still leave the two groups, and the empty text brings
    // everything back.
    const Case cases[] = {{"door", true, false}, {"YARD", false, true}, {"o", true, false},
                          {"nothing", false, false}, {"", true, true}};
    for (const Case &c : cases) {
        page->ui->lineEditSrch->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(!page->item(QStringLiteral("SN-A"))->isHidden(), c.frontShown) << c.text;
        EXPECT_EQ(!page->item(QStringLiteral("SN-B"))->isHidden(), c.backShown) << c.text;
        EXPECT_FALSE(page->group(QStringLiteral("Yard"))->isHidden()) << c.text;
        EXPECT_FALSE(page->group(QStringLiteral("Default"))->isHidden()) << c.text;
    }
    page->ui->lineEditSrch->setText(QStringLiteral("door"));
    QToolButton *clear = page->ui->lineEditSrch->findChild<QToolButton *>();
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isHidden());
    // The click must act like any other change of text: it lifts the filter too, so SN-B, which
    // "door" had hidden, shows again.
    clear->click();
    EXPECT_TRUE(page->ui->lineEditSrch->text().isEmpty());
    EXPECT_TRUE(clear->isHidden());
    EXPECT_FALSE(page->item(QStringLiteral("SN-B"))->isHidden());
}

TEST_F(PageTest, OneCheckedDeviceAndEveryChangeOfItResetsTheDay)
{
    devices.add(QStringLiteral("SN-A"));
    devices.add(QStringLiteral("SN-B"));
    const QList<VodFragment> day = {fragment(at(kDay, 1), at(kDay, 2))};

    loadDay(QStringLiteral("SN-A"), day);
    ASSERT_EQ(page->ui->timeBar->getBarsSize(), 1u);
    EXPECT_TRUE(page->ui->widgetTool->isEnabled());
    // Checking a second device unchecks the first, and all that was loaded for the first goes with
    // it: the bars, the fragments and the use of the tool bar.
    page->check(QStringLiteral("SN-B"), true);
    EXPECT_EQ(page->item(QStringLiteral("SN-A"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(page->currentSn, QStringLiteral("SN-B"));
    EXPECT_EQ(page->ui->timeBar->getBarsSize(), 0u);
    EXPECT_TRUE(page->fragments.isEmpty());
    EXPECT_FALSE(page->ui->widgetTool->isEnabled());

    loadDay(QStringLiteral("SN-B"), day);
    ASSERT_EQ(page->ui->timeBar->getBarsSize(), 1u);
    page->check(QStringLiteral("SN-B"), false);
    EXPECT_EQ(page->ui->timeBar->getBarsSize(), 0u);
    EXPECT_TRUE(page->currentSn.isEmpty());

    loadDay(QStringLiteral("SN-A"), day);
    ASSERT_EQ(page->ui->timeBar->getBarsSize(), 1u);
    // Only the loss of the checked device may reset the day. SN-B is announced by one signal and
    // SN-A below by the other, so both ways in are covered.
    Devices::setOnline(QStringLiteral("SN-B"), false);
    emit IPCEvent::Instance()->sig_deviceStatusChaned(QStringLiteral("SN-B"));
    EXPECT_EQ(page->ui->timeBar->getBarsSize(), 1u) << "another device going offline changes nothing";
    Devices::setOnline(QStringLiteral("SN-A"), false);
    emit IPCEvent::Instance()->sig_devicePreviewChanged(QStringLiteral("SN-A"));
    EXPECT_EQ(page->ui->timeBar->getBarsSize(), 0u);
    EXPECT_FALSE(page->ui->widgetTool->isEnabled());
}

// ---- date box and month ----

// A press on the date box's arrow, where the calendar opens.
void pressDateBox(QDateEdit *box)
{
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 4, box->height() / 2));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 4, box->height() / 2));
}

TEST_F(PageTest, DateBoxPressByTheCheckedDevicesState)
{
    page->show();
    // The press below has to land on a shown window, as the calendar opens as a popup of it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    // The answerer replies Yes to each message box and keeps its title and text. Without a reply a
    // modal box would hold the test inside the press.
    ostrel_test::BoxAnswerer boxes([](const ostrel_test::Box &) { return int(QMessageBox::Yes); });
    frmvod_test::SentQueries<VodQueryMonth> sent(CMD_VOD_QUERY_MONTH, page.get());
    devices.add(QStringLiteral("SN-A"));
    devices.add(QStringLiteral("SN-CLOUD"), QStringLiteral("Default"), false);

    pressDateBox(page->ui->dateEdit);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Alert"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Please select device!"));
    EXPECT_FALSE(page->calendar->isVisible());

    // The text depends on the login as well as the device: with LoginMethod 0 an unconnected
    // device gives the connection status text, and with LoginMethod 1 a device marked offline in
    // the cloud gives "DeviceOffline".
    page->check(QStringLiteral("SN-CLOUD"), true);
    pressDateBox(page->ui->dateEdit);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, IPCHelper::getChannelStatusText(ConnectTimeout));
    AppData::LoginMethod = 1;
    IPCHelper::setCloudDeviceOffline(QStringLiteral("SN-CLOUD"), true);
    pressDateBox(page->ui->dateEdit);
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[2].text, QStringLiteral("DeviceOffline"));
    // Both values are process-wide, so they are put back before the online device is tried.
    IPCHelper::setCloudDeviceOffline(QStringLiteral("SN-CLOUD"), false);
    AppData::LoginMethod = 0;
    EXPECT_FALSE(page->calendar->isVisible());

    page->check(QStringLiteral("SN-A"), true);
    page->ui->dateEdit->setDate(QDate(2024, 2, 14));
    pressDateBox(page->ui->dateEdit);
    // Still three boxes: a press with an online device checked opens the calendar and raises no
    // message.
    EXPECT_EQ(boxes.boxes.size(), 3u);
    EXPECT_TRUE(waitUntilPumping([&] { return page->calendar->isVisible(); }));
    // The calendar sits in its own popup window; hiding only the calendar would leave that window
    // open.
    page->calendar->window()->hide();
    // The press asks for the box's month; the opening calendar may turn its
    // page to it as well, which asks again.
    ASSERT_GE(sent.queries.size(), 1);
    EXPECT_EQ(sent.serials[0], QStringLiteral("SN-A"));
    EXPECT_EQ(sent.queries[0].year, 2024);
    EXPECT_EQ(sent.queries[0].month, 2);
    EXPECT_EQ(sent.channels[0], QVariant(int(0)));
    EXPECT_EQ(page->monthQueryId, sent.queries.last().queryId);
}

TEST_F(PageTest, MonthQueryCarriesTheLatestIdAndTheMonth)
{
    devices.add(QStringLiteral("SN-A"));
    frmvod_test::SentQueries<VodQueryMonth> months(CMD_VOD_QUERY_MONTH, page.get());
    const QList<VodQueryMonth> &sent = months.queries;
    page->onCalendarCurrentPageChanged(2024, 1);
    EXPECT_TRUE(sent.isEmpty()) << "no device checked";
    page->check(QStringLiteral("SN-A"), true);
    // Two page turns follow each other with no answer between them. Both queries go out, the
    // second with a greater id, and the page remembers that one; this is how it later tells a late
    // answer from the current one.
    page->onCalendarCurrentPageChanged(2024, 1);
    page->onCalendarCurrentPageChanged(2023, 12);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(months.serials, (QStringList{QStringLiteral("SN-A"), QStringLiteral("SN-A")}));
    EXPECT_EQ(sent[0].year, 2024);
    EXPECT_EQ(sent[0].month, 1);
    EXPECT_EQ(sent[1].year, 2023);
    EXPECT_EQ(sent[1].month, 12);
    EXPECT_GT(sent[1].queryId, sent[0].queryId);
    EXPECT_EQ(page->monthQueryId, sent[1].queryId);
    EXPECT_EQ(months.channels, (QList<QVariant>{QVariant(int(0)), QVariant(int(0))}));
}

TEST(VodTimelineMonth, KeepsOnlyTheDaysUpToTodayInTheCurrentMonth)
{
    const quint32 all = 0xffffffffu;
    struct Case {
        const char *name;
        int year, month;
        QDate today;
        quint32 expected;
    };
    // Bit n - 1 stands for day n, so the 30th keeps the low 30 bits, 0x3fffffff, and the 31st the
    // low 31, 0x7fffffff. A month before today's is passed through unchanged, bit 31 included.
    const Case cases[] = {
        {"the 30th", 2024, 3, QDate(2024, 3, 30), 0x3fffffffu},
        {"the 31st keeps day 31", 2024, 3, QDate(2024, 3, 31), 0x7fffffffu},
        {"the 1st", 2024, 3, QDate(2024, 3, 1), 0x1u},
        {"an earlier month", 2024, 2, QDate(2024, 3, 31), all},
        {"an earlier year", 2023, 3, QDate(2024, 3, 31), all},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VodTimeline::visibleDays(all, c.year, c.month, c.today), c.expected) << c.name;
    }
}

TEST_F(PageTest, MonthAnswersCountOnlyForTheLatestQueryOfTheCheckedDevice)
{
    devices.add(QStringLiteral("SN-A"));
    devices.add(QStringLiteral("SN-B"));
    // The calendar is never shown here, so it gets a fixed size; the grabs then match pixel for
    // pixel unless the marks change.
    page->calendar->resize(400, 300);
    loadDay(QStringLiteral("SN-A"), {fragment(at(kDay, 1), at(kDay, 2))});
    page->calendar->setCurrentPage(2024, 3);
    const QImage unmarked = page->calendar->grab().toImage();
    page->onCalendarCurrentPageChanged(2024, 3);
    const uint latest = page->monthQueryId;

    // The month mask -1 has every bit set, so any answer let through would change the picture.
    // This one has the right device and an id one too old.
    emit IPCEvent::Instance()->sig_vodQueryMonth(QStringLiteral("SN-A"), latest - 1, 2024, 3, -1);
    EXPECT_EQ(page->calendar->grab().toImage(), unmarked) << "an older id is dropped";
    // By the clock of the 20th the later days would be cut from the marks; on the 31st none of
    // March's days lies ahead.
    clock.set(at(QDate(2024, 3, 31), 9));
    emit IPCEvent::Instance()->sig_vodQueryMonth(QStringLiteral("SN-A"), latest, 2024, 3, -1);
    const QImage marked = page->calendar->grab().toImage();
    EXPECT_NE(marked, unmarked) << "the marks reach the calendar";
    EXPECT_EQ(page->ui->timeBar->getBarsSize(), 1u);

    // The id is current but the device is not the checked one. For a month answer that resets the
    // loaded day, unlike a day answer for another device, which is ignored.
    emit IPCEvent::Instance()->sig_vodQueryMonth(QStringLiteral("SN-B"), latest, 2024, 3, -1);
    EXPECT_EQ(page->ui->timeBar->getBarsSize(), 0u) << "an answer for another device resets";
}

// ---- day query ----

TEST_F(PageTest, DayQueryByTheDayAndTheDateBoxUntilTheAnswer)
{
    devices.add(QStringLiteral("SN-A"));
    devices.add(QStringLiteral("SN-B"));
    frmvod_test::SentQueries<VodQueryDay> days(CMD_VOD_QUERY_DAY, page.get());
    const QList<VodQueryDay> &sent = days.queries;
    page->check(QStringLiteral("SN-A"), true);
    // The clock stands on the 20th, so the 21st lies ahead: nothing is sent, and the date box must
    // not be locked, as no answer would come to free it.
    page->queryDay(QDate(2024, 3, 21));
    EXPECT_TRUE(sent.isEmpty()) << "a later day";
    EXPECT_TRUE(page->ui->dateEdit->isEnabled());

    // The range starts at local midnight and is cut at the present moment, here noon. While the
    // answer is awaited the date box is disabled and the busy sign covers the left column.
    page->queryDay(QDate(2024, 3, 20));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].begin, at(QDate(2024, 3, 20), 0));
    EXPECT_EQ(sent[0].end, at(QDate(2024, 3, 20), 12)) << "today ends now";
    EXPECT_EQ(sent[0].pageSize, 0);
    EXPECT_EQ(sent[0].queryId, page->dayQueryId);
    EXPECT_FALSE(page->ui->dateEdit->isEnabled());
    EXPECT_TRUE(busyShown(*page));

    page->ui->dateEdit->setDate(kDay);
    // This second query goes out while the first is still unanswered, and it replaces the first as
    // the one the page waits for.
    page->queryDay(kDay);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].end, at(kDay, 23, 59, 59));
    EXPECT_GT(sent[1].queryId, sent[0].queryId);
    EXPECT_EQ(days.serials, (QStringList{QStringLiteral("SN-A"), QStringLiteral("SN-A")}));
    EXPECT_EQ(days.channels, (QList<QVariant>{QVariant(int(0)), QVariant(int(0))}));

    const QList<VodFragment> day = {fragment(at(kDay, 1), at(kDay, 2))};
    // Each of these answers is wrong in one way: the first has an old id, the second another
    // device. Besides drawing nothing, they must leave the date box locked, because the awaited
    // answer is still to come.
    answerDay(QStringLiteral("SN-A"), sent[0].queryId, day);
    answerDay(QStringLiteral("SN-B"), sent[1].queryId, day);
    EXPECT_EQ(page->ui->timeBar->getBarsSize(), 0u) << "an older id or another device changes nothing";
    EXPECT_FALSE(page->ui->dateEdit->isEnabled());
    answerDay(QStringLiteral("SN-A"), sent[1].queryId, day);
    EXPECT_EQ(page->ui->timeBar->getBarsSize(), 1u);
    EXPECT_TRUE(page->ui->dateEdit->isEnabled());
    EXPECT_FALSE(busyShown(*page));
    EXPECT_TRUE(page->ui->widgetTool->isEnabled());

    // This query stays unanswered on purpose. The change of device has to undo the waiting state
    // by itself.
    page->queryDay(kDay);
    page->check(QStringLiteral("SN-B"), true);
    EXPECT_TRUE(page->ui->dateEdit->isEnabled()) << "a change of device releases the date box";
    EXPECT_FALSE(busyShown(*page));
}

TEST_F(PageTest, AnUnansweredDayQueryReleasesTheDateBox)
{
    devices.add(QStringLiteral("SN-A"));
    page->check(QStringLiteral("SN-A"), true);
    // Nobody answers, and no device or date changes, so the release can only come from the page
    // giving up. Both signs of waiting have to go: the locked box and the busy sign.
    page->queryDay(kDay);
    ASSERT_FALSE(page->ui->dateEdit->isEnabled());
    EXPECT_TRUE(waitUntilPumping([&] { return page->ui->dateEdit->isEnabled() && !busyShown(*page); }, kLong));
}

// ---- bars ----

TEST(VodTimelineBars, ClipsToTheDayAndItsNeighbours)
{
    const QDate d = kDay;
    struct Case {
        const char *name;
        QDateTime begin, end;
        bool drawn;
        int start, stop;
    };
    // Bars are seconds of the day: 01:00 to 02:30 gives 3600 to 9000. A part before midnight is
    // cut to 0 and a part after the day to 86399, the last second. Fragments two days away, or
    // ending before they begin, are not drawn.
    const Case cases[] = {
        {"inside", at(d, 1), at(d, 2, 30), true, 3600, 9000},
        {"begun the day before", at(d.addDays(-1), 23), at(d, 0, 10), true, 0, 600},
        {"ending the next day", at(d, 23), at(d.addDays(1), 1), true, 82800, 86399},
        {"both neighbours", at(d.addDays(-1), 22), at(d.addDays(1), 1), true, 0, 86399},
        {"two days before", at(d.addDays(-2), 1), at(d.addDays(-2), 2), false, 0, 0},
        {"two days after", at(d.addDays(2), 1), at(d.addDays(2), 2), false, 0, 0},
        {"ends before it begins", at(d, 5), at(d, 4), false, 0, 0},
    };
    for (const Case &c : cases) {
        const VodTimeline::Bar bar = VodTimeline::barOf(c.begin.toSecsSinceEpoch(), c.end.toSecsSinceEpoch(), d);
        EXPECT_EQ(bar.drawn, c.drawn) << c.name;
        // Start and end have a meaning only for a drawn bar, so they are not compared for the
        // others.
        if (c.drawn) {
            EXPECT_EQ(bar.start, c.start) << c.name;
            EXPECT_EQ(bar.end, c.stop) << c.name;
        }
    }
}

// In New York the second Sunday of March has 23 hours and the first of
// November 25; elsewhere these are plain days. Either way the bars stay on
// the rule.
TEST(VodTimelineBars, DaylightSavingDaysStayOnTheRule)
{
    for (const QDate d : {QDate(2024, 3, 10), QDate(2024, 11, 3)}) {
        const qint64 midnight = QDateTime(d, QTime(0, 0)).toSecsSinceEpoch();
        const qint64 next = QDateTime(d.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
        // Half-hour pieces give 46 bars on the 23-hour day, 50 on the 25-hour day and 48 on a
        // plain one. Each ends a second before the next begins, so none runs across the moment the
        // clock is changed, where a wall-clock end could read earlier than its start.
        for (qint64 s = midnight; s < next; s += 1800) {
            const VodTimeline::Bar bar = VodTimeline::barOf(s, s + 1799, d);
            ASSERT_TRUE(bar.drawn) << d.toString().toStdString() << " " << s;
            EXPECT_GE(bar.start, 0);
            EXPECT_LE(bar.end, 86399);
            EXPECT_LE(bar.start, bar.end);
        }
        // Whatever the day's real length, 82800, 86400 or 90000 seconds, the bar for all of it has
        // to fill the rule from end to end.
        const VodTimeline::Bar whole = VodTimeline::barOf(midnight, next - 1, d);
        EXPECT_EQ(whole.start, 0);
        EXPECT_EQ(whole.end, 86399);
    }
}

TEST(VodTimelineCursor, ReadsThePositionAsUtcTimeOfDay)
{
    // kFirstStamp is 10:00 UTC and must read 36000 in the New York run as well, so the local zone
    // plays no part. Milliseconds are cut, not rounded: 1999 more is one second more. A position
    // before the epoch wraps into the day before, so -1000 is 23:59:59 and not -1.
    EXPECT_EQ(VodTimeline::cursorOf(kFirstStamp), 36000);
    EXPECT_EQ(VodTimeline::cursorOf(kFirstStamp + 1999), 36001);
    EXPECT_EQ(VodTimeline::cursorOf(-1000), 86399);
    EXPECT_EQ(VodTimeline::cursorOf(0), 0);
}

TEST_F(PageTest, DayAnswerDrawsClippedBarsAndLogsTheOutOfRange)
{
    capturedLog()->clear();
    devices.add(QStringLiteral("SN-A"));
    // Three of the four touch kDay: the first is cut to 0 to 3600, the second is 18000 to 21600,
    // the last is cut to 82800 to 86399. The third lies three days later; it gets no bar and one
    // log entry.
    const QList<VodFragment> day = {
        fragment(at(kDay.addDays(-1), 23), at(kDay, 1)),
        fragment(at(kDay, 5), at(kDay, 6)),
        fragment(at(kDay.addDays(3), 5), at(kDay.addDays(3), 6)),
        fragment(at(kDay, 23), at(kDay.addDays(1), 1)),
    };
    loadDay(QStringLiteral("SN-A"), day);
    EXPECT_EQ(page->ui->timeBar->getBarsSize(), 3u);
    EXPECT_EQ(page->lastBarEnd, 86399);
    // The page keeps all four fragments, also the one it could not draw, so the number of bars and
    // the number of fragments may differ.
    EXPECT_EQ(page->fragments.size(), 4);
    EXPECT_TRUE(page->ui->widgetTool->isEnabled());
    EXPECT_EQ(capturedLog()->count(QStringLiteral("out of range"), Logger::Error), 1);
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmvod) ") + at(kDay.addDays(3), 5).toString() + QStringLiteral("  -->  ") +
                                       at(kDay.addDays(3), 6).toString() + QStringLiteral("  out of range ") +
                                       kDay.toString(),
                                   Logger::Error),
              1);

    // An empty list is still an answer: it frees the date box, but with nothing to play the tool
    // bar is disabled and lastBarEnd falls back to 0.
    loadDay(QStringLiteral("SN-A"), {});
    EXPECT_EQ(page->ui->timeBar->getBarsSize(), 0u);
    EXPECT_EQ(page->lastBarEnd, 0);
    EXPECT_FALSE(page->ui->widgetTool->isEnabled());
    EXPECT_TRUE(page->ui->dateEdit->isEnabled());
}

TEST_F(PageTest, HostileAnswersPositionsAndTextsStayInBounds)
{
    QByteArray bytes;
    // The bytes 1 to 255 hold control characters and sequences that are not valid UTF-8, which
    // fromUtf8() turns into replacement characters. The tree must give back the resulting text
    // unchanged. Zero is left out.
    for (int b = 1; b < 256; ++b) {
        bytes.append(char(b));
    }
    const QString alias = QString::fromUtf8(bytes);
    devices.add(QStringLiteral("SN-A"), QStringLiteral("Default"), true, alias);
    ASSERT_NE(page->item(QStringLiteral("SN-A")), nullptr);
    EXPECT_EQ(page->item(QStringLiteral("SN-A"))->text(0), alias);

    // Thousands of fragments, unsorted, reversed, invalid, negative and far
    // off; a few hundred of them on the day.
    QList<VodFragment> list;
    const qint64 midnight = at(kDay, 0).toSecsSinceEpoch();
    for (int i = 0; i < 3000; ++i) {
        // The spread runs over -150000 to 249999 seconds, from almost two days before midnight to
        // almost three after it, in no order. For i = 20 it is 158380 - 150000 = 8380, a fragment
        // from 02:19:40 to 02:29:40.
        const qint64 spread = (qint64(i) * 7919) % 400000 - 150000;
        // Of the 3000 entries 300 are plain ten-minute pieces, 300 run backwards, 300 have no
        // valid time, 300 lie around the epoch, and the other 1800 are 40 days ahead.
        switch (i % 10) {
        case 0:
            list.append({QDateTime::fromSecsSinceEpoch(midnight + spread), QDateTime::fromSecsSinceEpoch(midnight + spread + 600)});
            break;
        case 1:
            list.append({QDateTime::fromSecsSinceEpoch(midnight + spread + 600), QDateTime::fromSecsSinceEpoch(midnight + spread)});
            break;
        case 2:
            list.append({QDateTime(), QDateTime()});
            break;
        case 3:
            list.append({QDateTime::fromSecsSinceEpoch(-spread * 1000), QDateTime::fromSecsSinceEpoch(spread * 1000)});
            break;
        default:
            list.append({QDateTime::fromSecsSinceEpoch(midnight + 40 * 86400 + i), QDateTime::fromSecsSinceEpoch(midnight + 41 * 86400)});
        }
    }
    loadDay(QStringLiteral("SN-A"), list);
    EXPECT_GT(page->ui->timeBar->getBarsSize(), 0u);
    // Only the 300 plain pieces can give a bar, so 600 leaves room, while drawing the 1800 far-off
    // ones would break the bound.
    EXPECT_LT(page->ui->timeBar->getBarsSize(), 600u);
    EXPECT_GE(page->lastBarEnd, 0);
    EXPECT_LE(page->lastBarEnd, 86399);
    EXPECT_TRUE(page->ui->dateEdit->isEnabled());

    // The extremes of the type would overflow careless arithmetic, and the negative ones would
    // give a negative remainder. The cursor must end up inside the day for each.
    for (const qlonglong pos : {std::numeric_limits<qlonglong>::min(), qlonglong(-1), qlonglong(0),
                                std::numeric_limits<qlonglong>::max()}) {
        page->onDrawRulerCursor(pos);
        EXPECT_GE(page->ui->timeBar->getCursorValue(), 0) << pos;
        EXPECT_LT(page->ui->timeBar->getCursorValue(), 86400) << pos;
    }
}

// ---- controls ----

struct ControlState {
    // The rows below fill these fields by position, so their order is part of every expected
    // state. A new field also has to go into the comparison, the printer and controlsOf().
    bool playShown, pauseShown, resumeShown, stopOn, snapshotOn, startRecShown, startRecOn, stopRecShown, rateOn, rightOn;
    bool operator==(const ControlState &o) const
    {
        return std::tie(playShown, pauseShown, resumeShown, stopOn, snapshotOn, startRecShown, startRecOn, stopRecShown,
                        rateOn, rightOn) == std::tie(o.playShown, o.pauseShown, o.resumeShown, o.stopOn, o.snapshotOn,
                                                     o.startRecShown, o.startRecOn, o.stopRecShown, o.rateOn, o.rightOn);
    }
};

std::ostream &operator<<(std::ostream &os, const ControlState &s)
{
    // googletest finds this operator and uses it for a failed comparison, so the message names the
    // control that differs.
    return os << "play " << s.playShown << " pause " << s.pauseShown << " resume " << s.resumeShown << " stop "
              << s.stopOn << " snap " << s.snapshotOn << " startRec " << s.startRecShown << "/" << s.startRecOn
              << " stopRec " << s.stopRecShown << " rate " << s.rateOn << " right " << s.rightOn;
}

ControlState controlsOf(OpenPage &p)
{
    const FrmVodForm &u = *p.ui;
    // A control's own state: the tool bar around it is disabled until a day loads.
    auto on = [](const QWidget *w) { return !w->testAttribute(Qt::WA_ForceDisabled); };
    // Shown means the control's own isHidden() flag, since the page itself may never have been
    // shown and isVisible() would then be false for all of them.
    return {!u.btnVodPlay->isHidden(),     !u.btnVodPause->isHidden(),      !u.btnVodResume->isHidden(),
            on(u.btnVodStop),              on(u.btnVodSnapshot),            !u.btnVodStartRecord->isHidden(),
            on(u.btnVodStartRecord),       !u.btnVodStopRecord->isHidden(), on(u.comboBoxRate),
            on(u.widgetRight)};
}

// A page playing kDay of a scripted device from 10:00 on, fed until the end.
struct PlayingPage {
    PlayingPage(PageTest &test, OpenPage &page, Devices &devices, const QList<VodFragment> &day, double cursor = 36000)
        : page(page)
    {
        device = devices.add(QStringLiteral("SN-P"));
        // The cell needs a stream description to play, so the device has one before the page first
        // uses it.
        EXPECT_EQ(device->setVodSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120)), Success);
        page.check(QStringLiteral("SN-P"), true);
        page.ui->dateEdit->setDate(kDay);
        page.queryDay(kDay);
        answerDay(QStringLiteral("SN-P"), page.dayQueryId, day);
        // The cursor counts seconds of the day; the default 36000 is 10:00, which is also what
        // kFirstStamp reads as on the rule.
        page.ui->timeBar->setCursorValue(cursor);
        (void)test;
    }
    bool play()
    {
        // The feeder runs before the click, so pictures are there as soon as the cell asks. The
        // wait covers two sides: the cell running, and the page having changed to its playing
        // controls.
        feeder = std::make_unique<vodcell_test::Feeder>(*device, kFirstStamp);
        page.ui->btnVodPlay->click();
        return waitUntilPumping([&] { return page.vodVideo->isRunning() && !page.ui->btnVodPause->isHidden(); }, kLong);
    }
    ~PlayingPage()
    {
        // Playback stops while the feeder still exists, and the feeder goes before the device it
        // feeds. This object is local to a test, so all this precedes TearDown, whose own
        // stopAll() finds a stopped page.
        page.stopAll();
        feeder.reset();
    }
    OpenPage &page;
    ScriptedDevice *device = nullptr;
    std::unique_ptr<vodcell_test::Feeder> feeder;
};

// Built at program start, so it must stay below kDay, which it reads.
const QList<VodFragment> kWholeDay = {fragment(at(kDay, 0), at(kDay, 23, 59, 59))};

TEST_F(PageTest, ControlStatesRowByRow)
{
    vodcell_test::Folders folders;
    // At page start Play and Start Record are shown, the latter disabled, and the rate box and
    // right column are enabled. The tool bar around them is disabled as a whole, which these flags
    // leave out and the next check covers.
    const ControlState pageStart{true, false, false, false, false, true, false, false, true, true};
    EXPECT_EQ(controlsOf(*page), pageStart) << "page start";
    EXPECT_FALSE(page->ui->widgetTool->isEnabled());

    PlayingPage p(*this, *page, devices, kWholeDay);
    ASSERT_TRUE(p.play());
    // While playing, Pause takes Play's place, Stop, Snapshot and Start Record are enabled, and
    // the right column with the device and date choice is locked.
    const ControlState playing{false, true, false, true, true, true, true, false, true, false};
    EXPECT_EQ(controlsOf(*page), playing) << "play started";
    struct Step {
        const char *name;
        QPushButton *button;
        ControlState after;
    };
    const FrmVodForm &u = *page->ui;
    // The steps build on each other: each click starts from the state the last row left, so the
    // order cannot be changed. Pausing disables Snapshot and Start Record; a running clip disables
    // the rate box and swaps the record buttons.
    const Step steps[] = {
        {"pause", u.btnVodPause, {false, false, true, true, false, true, false, false, true, false}},
        {"resume", u.btnVodResume, playing},
        {"clip started", u.btnVodStartRecord, {false, true, false, true, true, false, true, true, false, false}},
        {"clip stopped", u.btnVodStopRecord, playing},
        // The cell reports the end while it stops: the end row, then the
        // Stop button's row over it.
        {"Stop button and end", u.btnVodStop, pageStart},
    };
    for (const Step &step : steps) {
        step.button->click();
        // The state is compared straight after the click with no events run between, so the page
        // has to set its controls within the click.
        EXPECT_EQ(controlsOf(*page), step.after) << step.name;
    }
    EXPECT_FALSE(page->playing) << "the finish notice ended the play";
    EXPECT_EQ(vodcell_test::tipText(), QStringLiteral("Playback Finish"));
    EXPECT_TRUE(waitUntilPumping([&] { return page->ui->timeBar->getCursorValue() == 0; }));
}

TEST_F(PageTest, PlayRefusesACursorAtOrAfterTheLastEnd)
{
    // The bar ends at 02:00, second 7200, and the cursor stands exactly there. The equal case is
    // refused too, since nothing is left to play, and the device must not see a start.
    PlayingPage p(*this, *page, devices, {fragment(at(kDay, 1), at(kDay, 2))}, 7200);
    page->ui->btnVodPlay->click();
    EXPECT_EQ(vodcell_test::tipText(), QStringLiteral("Playback Fail"));
    EXPECT_EQ(vodcell_test::tipTitle(), QStringLiteral("Playback"));
    EXPECT_FALSE(page->playing);
    EXPECT_EQ(p.device->count(Slot::VodStart), 0);
}

TEST_F(PageTest, PlayStartsAtTheCursorAndAppliesTheRateAfterTheStart)
{
    PlayingPage p(*this, *page, devices, {fragment(at(kDay, 9), at(kDay, 12))});
    // Index 1 stands for double speed, as the wait for speed 2 below shows. It is chosen before
    // there is a playback to apply it to, so the page has to send it once the start has gone
    // through.
    page->ui->comboBoxRate->setCurrentIndex(1);
    ASSERT_TRUE(p.play());
    const std::vector<ScriptedDevice::Call> starts = [&] {
        std::vector<ScriptedDevice::Call> out;
        for (const ScriptedDevice::Call &c : p.device->calls()) {
            if (c.slot == Slot::VodStart) {
                out.push_back(c);
            }
        }
        return out;
    }();
    ASSERT_EQ(starts.size(), 1u);
    // The seek comes from the cursor, 36000 or 10:00. The range begins at the day's midnight, not
    // at the fragment's 09:00, and ends with the last bar.
    EXPECT_EQ(starts[0].start.seek, at(kDay, 10));
    EXPECT_EQ(starts[0].start.begin, at(kDay, 0));
    EXPECT_EQ(starts[0].start.end, at(kDay, 12));
    EXPECT_EQ(page->ui->horSliderVolume->value(), 99);
    EXPECT_TRUE(waitUntilPumping(
        [&] {
            for (const ScriptedDevice::Call &c : p.device->calls()) {
                if (c.slot == Slot::VodSetSpeed && c.speed == 2) {
                    return true;
                }
            }
            return false;
        },
        kLong));
}

TEST_F(PageTest, CursorMovesSeekAtResumeWhenPausedAndAtOnceWhenPlaying)
{
    PlayingPage p(*this, *page, devices, kWholeDay);
    ASSERT_TRUE(p.play());
    // The device's whole call log is read anew each time, so the result holds every seek so far in
    // order.
    auto seeks = [&] {
        std::vector<QDateTime> out;
        for (const ScriptedDevice::Call &c : p.device->calls()) {
            if (c.slot == Slot::VodSeek) {
                out.push_back(c.time);
            }
        }
        return out;
    };
    page->ui->btnVodPause->click();
    ASSERT_TRUE(p.device->waitForCalls(Slot::VodPause, 1));
    page->ui->timeBar->setCursorValue(43200);
    // The test emits the signal itself, as setting the value alone is not relied on to announce a
    // move. 43200 is 12:00.
    emit page->ui->timeBar->sig_cursorValueChanged(43200);
    EXPECT_TRUE(page->pendingSeek);
    // Pending events run first, so a seek queued by mistake has its chance to reach the device
    // before the list is checked for being empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(seeks().empty());
    // Resume sends the remembered seek and clears pendingSeek, so the move is carried out once.
    page->ui->btnVodResume->click();
    ASSERT_TRUE(p.device->waitForCalls(Slot::VodSeek, 1));
    EXPECT_EQ(seeks().at(0), at(kDay, 12));
    EXPECT_FALSE(page->pendingSeek);

    emit page->ui->timeBar->sig_cursorValueChanged(50400);
    ASSERT_TRUE(p.device->waitForCalls(Slot::VodSeek, 2));
    EXPECT_EQ(seeks().at(1), at(kDay, 14));
}

TEST_F(PageTest, ClipsRunOnlyAt1XAndLockTheRateCursorAndPause)
{
    vodcell_test::Folders folders;
    PlayingPage p(*this, *page, devices, kWholeDay);
    ASSERT_TRUE(p.play());
    page->ui->comboBoxRate->setCurrentIndex(1);
    // At double speed the clip is refused with a tip. The rate goes back to 1X below, and the same
    // button then works.
    page->ui->btnVodStartRecord->click();
    EXPECT_EQ(vodcell_test::tipText(), QStringLiteral("Playback Record Only Supported 1X"));
    EXPECT_FALSE(page->vodVideo->isRecording());
    page->ui->comboBoxRate->setCurrentIndex(0);

    page->ui->btnVodStartRecord->click();
    ASSERT_TRUE(page->vodVideo->isRecording());
    EXPECT_FALSE(page->ui->comboBoxRate->isEnabled());
    // During a clip a cursor move and a pause are each refused with their own tip. The call counts
    // prove that neither got as far as the device, and Pause keeps its place on the bar.
    emit page->ui->timeBar->sig_cursorValueChanged(50000);
    EXPECT_EQ(vodcell_test::tipText(), QStringLiteral("Location Not Supported For Videos."));
    EXPECT_EQ(p.device->count(Slot::VodSeek), 0);
    page->ui->btnVodPause->click();
    EXPECT_EQ(vodcell_test::tipText(), QStringLiteral("Please Stop Recording To Pause"));
    EXPECT_EQ(p.device->count(Slot::VodPause), 0);
    EXPECT_FALSE(page->ui->btnVodPause->isHidden());

    // The page must end the clip on this signal with no click, and give the rate box back as the
    // stop button does.
    emit DiskSpaceMonitor::Instance()->sig_diskNoSpaceLeft();
    EXPECT_FALSE(page->vodVideo->isRecording()) << "a full disk stops the clip";
    EXPECT_FALSE(page->ui->btnVodStartRecord->isHidden());
    EXPECT_TRUE(page->ui->comboBoxRate->isEnabled());
}

TEST_F(PageTest, TheRecordingsEndEndsThePlay)
{
    PlayingPage p(*this, *page, devices, kWholeDay);
    ASSERT_TRUE(p.play());
    // The feeder stops first so that no picture follows the end mark in the playback queue.
    p.feeder.reset();
    meltra_test::pushVodEnd(*p.device, ScriptedDevice::Queue::Playback);
    EXPECT_TRUE(waitUntilPumping([&] { return !page->playing; }, kLong));
    EXPECT_EQ(vodcell_test::tipText(), QStringLiteral("Playback Finish"));
    EXPECT_FALSE(page->ui->btnVodPlay->isHidden());
    EXPECT_TRUE(page->ui->btnVodPause->isHidden());
    EXPECT_FALSE(page->ui->widgetRight->testAttribute(Qt::WA_ForceDisabled));
}

TEST_F(PageTest, ConnectionLimitIsReportedAsSuch)
{
    PlayingPage p(*this, *page, devices, kWholeDay);
    p.device->script(Slot::VodStart, {WyvRetError(17)});
    // The button is clicked directly because play() would wait for a playback that never starts.
    page->ui->btnVodPlay->click();
    EXPECT_TRUE(waitUntilPumping([&] { return !page->playing; }, kLong));
    EXPECT_EQ(vodcell_test::tipText(), QStringLiteral("ExceedConnLimit"));
    // The page drops its playing state and the cell winds down separately, so each gets its own
    // wait; the test ends with the cell at rest.
    EXPECT_TRUE(waitUntilPumping([&] { return !page->vodVideo->isRunning(); }, kLong));
}

TEST_F(PageTest, PlatformLoginStopsAtTheLastBarsEnd)
{
    // The page was already built under LoginMethod 0, so the stop at the end has to follow the
    // value as it is during the play.
    AppData::LoginMethod = 1;
    // The bar ends two seconds after the cursor, at 36002. The feeder starts at 10:00:00 and sends
    // no end mark, so the stop seen by the device comes from the page comparing the position with
    // lastBarEnd.
    PlayingPage p(*this, *page, devices, {fragment(at(kDay, 9), at(kDay, 10, 0, 2))});
    EXPECT_EQ(page->lastBarEnd, 36002);
    ASSERT_TRUE(p.play());
    EXPECT_TRUE(p.device->waitForCalls(Slot::VodStop, 1, 60000));
    EXPECT_TRUE(waitUntilPumping([&] { return !page->playing; }, kLong));
    EXPECT_FALSE(page->ui->btnVodPlay->isHidden());
}

// ---- the page playing, on a real display ----

const char kXvfbChild[] = "vodpage_xvfb";

// The DISABLED_ prefix keeps this out of ordinary runs. The Screenshot case below starts it in a
// child process under Xvfb, and the first check refuses any other caller.
TEST_F(PageTest, DISABLED_XvfbPlaying)
{
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    PlayingPage p(*this, *page, devices, kWholeDay);
    ASSERT_TRUE(p.play());
    // The cursor has to have moved on from 10:00, so the shot shows a playback under way and not
    // just a started one.
    ASSERT_TRUE(waitUntilPumping([&] { return page->ui->timeBar->getCursorValue() > 36000; }, kLong));
    const QImage shot = helpertest::showAndGrab(page.get());
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(helpertest::screenshotPath(QStringLiteral("vodpage_playing.png"))));
}

TEST(VodPageOnXvfb, Screenshot)
{
    // One file for the program: only the UTC registration takes it (the
    // other one filters this case out), so the two registrations running
    // side by side never share it.
    ASSERT_EQ(qEnvironmentVariable("TZ"), QLatin1String("UTC"));
    QImage shot;
    // The child runs the disabled case and saves the picture, which comes back in `shot`. A false
    // return is taken as Xvfb not being installed and skips the case.
    if (!vodcell_test::shootOnXvfb(&shot, kXvfbChild, QStringLiteral("PageTest.DISABLED_XvfbPlaying"),
                                   QStringLiteral("vodpage_playing.png"))) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    ASSERT_FALSE(shot.isNull());
    // The size the fixture gives the page, so the shot holds the page alone.
    EXPECT_EQ(shot.size(), QSize(1187, 722));
}

// ---- tool bar ----

TEST_F(PageTest, VolumeMuteAndDisplayModes)
{
    EXPECT_EQ(page->ui->horSliderVolume->value(), 99);
    devices.add(QStringLiteral("SN-A"));
    // click() does nothing on a disabled button, and the tool bar stays disabled until a day with
    // bars is loaded.
    loadDay(QStringLiteral("SN-A"), {fragment(at(kDay, 1), at(kDay, 2))});
    ASSERT_TRUE(page->ui->widgetTool->isEnabled());
    page->ui->btnVodVolume->click();
    EXPECT_TRUE(page->ui->btnVodVolume->isHidden());
    EXPECT_FALSE(page->ui->btnVodVolumeMuted->isHidden());
    EXPECT_FALSE(page->ui->horSliderVolume->isEnabled());
    page->ui->btnVodVolumeMuted->click();
    EXPECT_FALSE(page->ui->btnVodVolume->isHidden());
    EXPECT_TRUE(page->ui->btnVodVolumeMuted->isHidden());
    EXPECT_TRUE(page->ui->horSliderVolume->isEnabled());

    EXPECT_FALSE(page->ui->btnVodCustomDisplay->isHidden()) << "the setting is 2";
    // The button on show offers the other mode: with the setting at 2 it is Custom, and the click
    // stores 1 and swaps in Paved. The setting is read back each time because it must be saved as
    // well as shown.
    page->ui->btnVodCustomDisplay->click();
    EXPECT_EQ(AppData::backupRecovery().globalVideo.VideoScaleMode, 1);
    EXPECT_TRUE(page->ui->btnVodCustomDisplay->isHidden());
    EXPECT_FALSE(page->ui->btnVodPavedDisplay->isHidden());
    page->ui->btnVodPavedDisplay->click();
    EXPECT_EQ(AppData::backupRecovery().globalVideo.VideoScaleMode, 2);
    EXPECT_FALSE(page->ui->btnVodCustomDisplay->isHidden());
}

TEST_F(PageTest, EveryToolButtonShowsItsIcon)
{
    // The order counts: the comparison below refers to Play as index 4 and Resume as index 6.
    QPushButton *buttons[] = {page->ui->btnVodFullscreen,  page->ui->btnVodPavedDisplay, page->ui->btnVodCustomDisplay,
                              page->ui->btnVodDownload,    page->ui->btnVodPlay,         page->ui->btnVodPause,
                              page->ui->btnVodResume,      page->ui->btnVodStop,         page->ui->btnVodSnapshot,
                              page->ui->btnVodStartRecord, page->ui->btnVodStopRecord,   page->ui->btnVodVolume,
                              page->ui->btnVodVolumeMuted};
    QList<QImage> drawn;
    for (QPushButton *button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_EQ(button->iconSize(), QSize(23, 23));
        // One common format makes the images comparable and gives every pixel an alpha value for
        // the count.
        const QImage image = button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                opaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(opaque, 20);  // a picture, not an empty square
        drawn << image;
    }
    // Buttons of different jobs look different; resume continues as play does.
    EXPECT_EQ(drawn.at(6), drawn.at(4));
    for (int i = 0; i < drawn.size(); ++i) {
        for (int j = i + 1; j < drawn.size(); ++j) {
            // Play and Resume share a picture, as checked just above; every other pair must
            // differ. Since j is always greater than i, this one order is enough.
            if (i == 4 && j == 6) continue;
            EXPECT_NE(drawn.at(i), drawn.at(j)) << buttons[i]->objectName().toStdString() << " "
                                                << buttons[j]->objectName().toStdString();
        }
    }
}

// Deriving from the panel gives access to its protected members. The member pointers formed here
// belong to FrmVodDownload itself, so they work on the page's own panel with no cast to
// PanelAccess.
struct PanelAccess : FrmVodDownload {
    static QList<VodFragment> fragmentsOf(FrmVodDownload *panel) { return panel->*(&PanelAccess::fragments); }
    static QDate dayOf(FrmVodDownload *panel) { return panel->*(&PanelAccess::day); }
};

TEST_F(PageTest, DownloadButtonOpensThePanelWithTheDaysFragments)
{
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    devices.add(QStringLiteral("SN-A"));
    const QList<VodFragment> day = {fragment(at(kDay, 1), at(kDay, 2))};
    loadDay(QStringLiteral("SN-A"), day);
    EXPECT_FALSE(page->ui->btnVodDownload->isHidden());
    page->ui->btnVodDownload->click();
    EXPECT_FALSE(page->vodDownload->isHidden());
    // The panel covers the whole page, not just the cell or a column.
    EXPECT_EQ(page->vodDownload->size(), page->size());
    const QList<VodFragment> handed = PanelAccess::fragmentsOf(page->vodDownload);
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].begin, day[0].begin);
    EXPECT_EQ(handed[0].end, day[0].end);
    EXPECT_EQ(PanelAccess::dayOf(page->vodDownload), kDay);
    page->vodDownload->hide();

    AppData::LoginMethod = 1;
    // The button is checked on a second page built under LoginMethod 1, since this is about its
    // state from the start. TearDown sets the login back.
    OpenPage platform;
    EXPECT_TRUE(platform.ui->btnVodDownload->isHidden());
}

TEST_F(PageTest, FullScreenHidesTheColumnsAndKeepsACollapsedRightColumn)
{
    devices.add(QStringLiteral("SN-A"));
    loadDay(QStringLiteral("SN-A"), {fragment(at(kDay, 1), at(kDay, 2))});
    QSignalSpy full(AppEvent::Instance(), &AppEvent::sig_vodVideoFullScreen);
    page->ui->btnVodFullscreen->click();
    ASSERT_EQ(full.count(), 1);
    EXPECT_TRUE(full.at(0).at(0).toBool());
    EXPECT_TRUE(QUISplash::Instance()->isVisible());
    EXPECT_TRUE(page->ui->widgetRight->isHidden());
    EXPECT_TRUE(page->ui->widgetBottom->isHidden());
    EXPECT_TRUE(page->ui->tbtnStretch->isHidden());
    // The splash is one shared object, so it is hidden here and not left showing for later tests.
    QUISplash::Instance()->hide();

    // Leaving full screen is announced by the same signal with false, and the page must bring back
    // everything it hid.
    emit AppEvent::Instance()->sig_vodVideoFullScreen(false);
    EXPECT_FALSE(page->ui->widgetRight->isHidden());
    EXPECT_FALSE(page->ui->widgetBottom->isHidden());
    EXPECT_FALSE(page->ui->tbtnStretch->isHidden());

    page->ui->tbtnStretch->click();
    EXPECT_EQ(page->ui->tbtnStretch->arrowType(), Qt::LeftArrow);
    EXPECT_TRUE(page->ui->widgetRight->isHidden());
    // The right column was collapsed by hand before full screen. Leaving must restore what was
    // there before, so the bottom comes back but the column waits for the stretch button.
    emit AppEvent::Instance()->sig_vodVideoFullScreen(true);
    emit AppEvent::Instance()->sig_vodVideoFullScreen(false);
    EXPECT_TRUE(page->ui->widgetRight->isHidden()) << "a collapsed right column stays collapsed";
    EXPECT_FALSE(page->ui->widgetBottom->isHidden());
    page->ui->tbtnStretch->click();
    EXPECT_FALSE(page->ui->widgetRight->isHidden());
}

}  // namespace
