// The record schedule page offscreen with its real worker, added devices
// over tools/scripted_device and the per-user database read back with plain
// SQLite; starts and worker-decided stops run on tools/testvolumes volumes.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core_videobase/meltraclock.h"
#include "db/userdbv2.h"
#include "devdialogs_testing.h"
#include "ipc/ipcevent.h"
#include "scripted_device/scriptedstreamdevice.h"
#include "support/boxanswerer.h"
#include "support/qtprinters.h"
#include "support/sqlitefile.h"
#include "testgui/pixel_checks.h"
#include "testgui/xvfbchild.h"
#include "testsupport/wait_qt.h"
#include "testvolumes/testvolumes.h"
#include "timeschedule_testing.h"
#include "ui/frmrecordschedule/addrecordtable/addrecordtableview.h"
#include "ui/frmrecordschedule/frmaddrecorddev.h"
#include "ui/frmrecordschedule/frmrecordconfig.h"
#include "ui/frmrecordschedule/frmrecordschedule.h"
#include "ui/frmrecordschedule/recordtable/recordtableview.h"

// Q_INIT_RESOURCE declares a function at the point where it expands, so it does not work inside a
// namespace. This wrapper therefore stays above the unnamed namespace, and SetUp calls it from
// within.
static void initClientResources()
{
    Q_INIT_RESOURCE(ostrel);
}

namespace {

using ostrel::testsupport::waitUntilPumping;
using ostrel_test::Box;
using ostrel_test::BoxAnswerer;
using testvolumes::volume;

const QString kSn = QStringLiteral("SN-REC-1");
// The mark that ties the two screenshot tests together: Screenshots puts it into the child's
// environment, and DISABLED_ShowAndShoot fails at once when it does not find it.
const char kXvfbChild[] = "frmrecordschedule_xvfb";
// The background of a day row while the page can be edited and while it is locked. Both are
// compared as exact pixel values, so a change of the row's painting has to be followed here.
const QColor kEditableBand(QStringLiteral("#24344c"));
const QColor kLockedBand(QStringLiteral("#192435"));

int yes(const Box &)
{
    return QMessageBox::Yes;
}

// Every showing of the toolkit's tip box, with its text.
class TipWatcher : public QObject
{
public:
    // Installed on the application object, the filter sees the events of every widget in the GUI
    // thread, so it needs no pointer to the tip box and catches one created later.
    TipWatcher() { qApp->installEventFilter(this); }
    ~TipWatcher() override { qApp->removeEventFilter(this); }

    QStringList shown;

protected:
    // The tip box is recognised by its class name. A box without the label is logged as an empty
    // string, so the length of the list still equals the number of showings. Returning false lets
    // each event travel on to its receiver.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            QByteArray(watched->metaObject()->className()) == "QUITipBox") {
            auto *info = watched->findChild<QLabel *>(QStringLiteral("QUILabInfo"));
            shown << (info ? info->text() : QString());
        }
        return false;
    }
};

// Threads that carry Qt's default thread name: the worker's among them.
int qtThreads()
{
    int count = 0;
    // Linux keeps one directory per thread here. The name in comm ends with a line break, hence
    // the trimming, and a thread that ends between the listing and the open is just not counted.
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "QThread") {
            ++count;
        }
    }
    return count;
}

// Holds one page, the database behind it and a second, plain SQLite view of the same file. The
// page is not built in SetUp, because the cases first put their devices and schedule in place and
// then call makePage. The DISABLED_ cases are started by name from the ordinary tests that prepare
// volumes or a display for them.
class SchedulePage : public devdialogs::DeviceTablesFixture
{
protected:
    void SetUp() override
    {
        DeviceTablesFixture::SetUp();
        initClientResources();
        // The schedules below are drawn on Mondays: the worker's clock is a
        // Monday morning whatever day the suite runs on.
        MeltraClock::setSource([] { return QDateTime(QDate(2024, 3, 18), QTime(9, 0)); });
        AppData::LoginMethod = 0;
        // In a run over volumes the database gets a volume of its own, so a case can make it
        // read-only without touching the record disk. Otherwise a temporary directory will do.
        const QString folder = testvolumes::inside() ? volume(QStringLiteral("db")) : temp.path();
        dbPath = folder + QStringLiteral("/user_admin.db");
        ASSERT_TRUE(UserDBV2::Instance()->open(dbPath));
        IPCHelper::getDbDevices();
        // The schedule in AppData is static and would carry over from an earlier case in the same
        // process, so the memory copy and the database row are both set back to the defaults.
        AppData::setRecordSchedule(RecordSchedule{});
        ASSERT_TRUE(UserDBV2::Instance()->updateRecordSchedule(RecordSchedule{}));
        // Opened only after UserDBV2 has opened the database. Reading through a separate
        // connection shows what really reached the file, not what the client believes it wrote.
        file = std::make_unique<SqliteFile>(dbPath);
    }

    void TearDown() override
    {
        // The page goes first, while the database is still open and the clock still fixed, so
        // whatever its destruction sets off finds both in place.
        page.reset();
        file.reset();
        UserDBV2::Instance()->close();
        MeltraClock::setSource(nullptr);
        DeviceTablesFixture::TearDown();
    }

    // Enters the device in the client's list and in DeviceTable, where inScheduleInDb later looks
    // for its flag. A failing ASSERT leaves only this helper; the calling test runs on.
    void addCamera(const QString &sn)
    {
        ScriptedStreamDevice *link = nullptr;
        auto dev = ostrel_test::makeStreamDevice(ostrel_test::DeviceFields{sn, QStringLiteral("10.1.0.9")}, &link);
        ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev));
        IPCHelper::addDeviceToDb(dev);
    }

    void makePage()
    {
        page = std::make_unique<FrmRecordSchedule>();
        page->resize(1300, 900);
        page->show();
    }

    template <typename T>
    T *child(const char *name) const
    {
        return devdialogs::child<T>(page.get(), name);
    }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    // Rows count from 1 for Monday to 7 for Sunday, so day(1) finds the widget named
    // timeSchedule1.
    TimeSchedule *day(int i) const
    {
        return page->findChild<TimeSchedule *>(QStringLiteral("timeSchedule%1").arg(i));
    }
    RecordTableView *recordTable() const { return page->findChild<RecordTableView *>(); }
    AddRecordTableView *addTable() const { return page->findChild<FrmAddRecordDev *>()->getTableView(); }

    // A column name cannot be bound as an SQL parameter, so it is put into the text and callers
    // pass literals. Text that is not a JSON object gives an empty object, whose missing keys read
    // as false.
    QJsonObject stored(const char *column)
    {
        return QJsonDocument::fromJson(
                   file->value(QStringLiteral("SELECT %1 FROM RecordScheduleTable").arg(QLatin1String(column))).toUtf8())
            .object();
    }
    // The flag is one key inside the JSON text of OpState, not a column of its own. A missing key
    // reads as false.
    bool inScheduleInDb(const QString &sn)
    {
        const QString state = file->value(QStringLiteral("SELECT OpState FROM DeviceTable WHERE SN = ?"), {sn});
        return QJsonDocument::fromJson(state.toUtf8()).object().value(QStringLiteral("InRecordSchedule")).toBool();
    }

    // Changes a copy of the current schedule, so fields the callback leaves alone keep their
    // values, then writes memory and database alike. Setting only one of them would let the two
    // disagree before the case begins.
    void setStored(const std::function<void(RecordSchedule &)> &change)
    {
        RecordSchedule schedule = AppData::recordSchedule();
        change(schedule);
        AppData::setRecordSchedule(schedule);
        ASSERT_TRUE(UserDBV2::Instance()->updateRecordSchedule(schedule));
    }

    // The user ticks the device in the add panel and adds it.
    void joinByTheAddPanel(const QString &sn)
    {
        AddRecordTableView *table = addTable();
        // Column 5 carries the serial number and column 0 the check box. Rows ticked earlier stay
        // ticked and are added along with this one, which ATickedRowComesBackUnticked relies on.
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->model()->index(row, 5).data().toString() == sn) {
                table->model()->setData(table->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
            }
        }
        // The tick is already set when the panel opens, so opening it has to leave the ticks alone
        // for btnAdd to find them.
        button("btnAddRecordDev")->click();
        devdialogs::child<QPushButton>(page->findChild<FrmAddRecordDev *>(), "btnAdd")->click();
    }

    // Both ends are minutes of the day: drawMonday(480, 600) drags from 08:00 to 10:00. The x
    // positions come from the current row width, so the page must be laid out before the call.
    void drawMonday(int from, int to)
    {
        TimeSchedule *row = day(1);
        QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, QPoint(scheduletest::xFor(row->width(), from), 40));
        scheduletest::moveTo(row, scheduletest::xFor(row->width(), to), true);
        QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, QPoint(scheduletest::xFor(row->width(), to), 40));
    }

    // Clicks the button with every box answered; what the boxes said.
    std::vector<Box> clickAnswering(const char *name) const
    {
        // The answerer has to exist before the click, since a modal box keeps click() from
        // returning until it is answered. An empty result means that no box came up.
        BoxAnswerer answerer(yes);
        button(name)->click();
        return answerer.boxes;
    }

    // True only when all five controls are enabled. A false result therefore proves just that one
    // of them is locked; the start case checks each control by itself for that reason.
    bool editable() const
    {
        for (const char *name : {"btnAddRecordDev", "btnDeleteRecordDev", "btnConfigSchedule", "btnSaveRecordTime"}) {
            if (!button(name)->isEnabled()) {
                return false;
            }
        }
        return child<QGroupBox>("groupBoxTime")->isEnabled();
    }
    // Samples one pixel in the middle of the row. The result stands for the background only while
    // no span is drawn over that point.
    QColor bandOf(int i) const { return day(i)->grab().toImage().pixelColor(day(i)->width() / 2, 30); }

    // Members are destroyed in reverse order, so the directory is removed after the objects that
    // use files in it.
    QTemporaryDir temp;
    QString dbPath;
    std::unique_ptr<SqliteFile> file;
    std::unique_ptr<FrmRecordSchedule> page;
};

// One page is led through its whole life, and each step starts from the state the last one left.
// The read-only mount has to stay at the end, because nothing in the case takes it back.
TEST_F(SchedulePage, DISABLED_StartChecksLockAndTheWorkersStop)
{
    ASSERT_TRUE(testvolumes::inside());
    addCamera(kSn);
    makePage();
    // Start needs at least one row in the record table, and no device has joined yet.
    EXPECT_FALSE(button("btnStartRecord")->isEnabled());
    EXPECT_TRUE(button("btnStartRecord")->isVisible());
    EXPECT_FALSE(button("btnStopRecord")->isVisible());
    EXPECT_EQ(bandOf(1), kEditableBand);

    // The device joins through the add panel: both tables, the flag in SQLite.
    emit IPCEvent::Instance()->sig_addDevice(QStringLiteral("Default"), kSn);
    ASSERT_EQ(addTable()->model()->rowCount(), 1);
    joinByTheAddPanel(kSn);
    EXPECT_EQ(recordTable()->rowCount(), 1);
    EXPECT_EQ(addTable()->model()->rowCount(), 0);
    EXPECT_TRUE(button("btnStartRecord")->isEnabled());
    EXPECT_TRUE(inScheduleInDb(kSn));

    // Delete with nothing selected sends an empty list and changes nothing.
    {
        QSignalSpy deletes(IPCEvent::Instance(), &IPCEvent::sig_deleteFromRecordSchedule);
        button("btnDeleteRecordDev")->click();
        ASSERT_EQ(deletes.count(), 1);
        EXPECT_TRUE(deletes.at(0).at(0).toStringList().isEmpty());
        EXPECT_EQ(recordTable()->rowCount(), 1);
        EXPECT_TRUE(inScheduleInDb(kSn));
    }

    // Started at the last shut-down but no disk enabled: the warning, and
    // Started stays as it was.
    setStored([](RecordSchedule &s) { s.others.Started = true; });
    {
        BoxAnswerer answerer(yes);
        emit IPCEvent::Instance()->sig_recordScheduleStarted();
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].title, QStringLiteral("Alert"));
        EXPECT_EQ(answerer.boxes[0].text, QStringLiteral("No disk has been set yet!"));
    }
    EXPECT_TRUE(AppData::recordSchedule().others.Started);
    EXPECT_TRUE(stored("Others").value(QStringLiteral("Started")).toBool());
    EXPECT_TRUE(editable());

    // A disk, but no span on any day.
    const QString rec = volume(QStringLiteral("rec"));
    // The stale CurDisk is there on purpose: a successful start has to clear it, which the logged
    // write shows further down. The enabled disk gets the start past the disk warning, so the
    // missing time is what remains to complain about.
    setStored([&](RecordSchedule &s) {
        s.others.Started = false;
        s.diskConfig.Disks = {{rec, true}};
        s.diskConfig.CurDisk = QStringLiteral("/gone");
    });
    {
        const std::vector<Box> boxes = clickAnswering("btnStartRecord");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("No time has been set yet!"));
    }
    // A refused start must not leave Started set in the database.
    EXPECT_FALSE(stored("Others").value(QStringLiteral("Started")).toBool());
    EXPECT_TRUE(button("btnStartRecord")->isVisible());

    // A drawn span saved.
    drawMonday(480, 600);
    {
        const std::vector<Box> boxes = clickAnswering("btnSaveRecordTime");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Confirm"));
        EXPECT_EQ(boxes[0].text, QStringLiteral("Save Success"));
    }
    const QJsonObject time = stored("TimeConfig");
    // The comparison covers the whole array, so it also fails if the drag lands on other minutes
    // or leaves a second span.
    EXPECT_EQ(QJsonDocument(time.value(QStringLiteral("Monday")).toArray()).toJson(QJsonDocument::Compact),
              QByteArray(R"([{"Begin":480,"End":600}])"));
    EXPECT_EQ(AppData::recordSchedule().diskConfig.Disks.value(rec), true);  // the other fields stay

    // Start: the record written, every editing control locked, the worker
    // on. Each write of the record is logged in the file itself, so the
    // page's write is read back whatever the worker writes after it.
    ASSERT_TRUE(file->exec(QStringLiteral("CREATE TABLE ScheduleWrites (n INTEGER PRIMARY KEY, disk TEXT, others TEXT)")));
    // The trigger fires on UPDATE statements alone, so the log depends on the record being changed
    // in place. SQLite numbers n upwards by itself, which makes the lowest n the first write after
    // the trigger was created.
    ASSERT_TRUE(file->exec(QStringLiteral("CREATE TRIGGER log_schedule AFTER UPDATE ON RecordScheduleTable BEGIN "
                                          "INSERT INTO ScheduleWrites (disk, others) VALUES (NEW.DiskConfig, NEW.Others); "
                                          "END")));
    EXPECT_TRUE(clickAnswering("btnStartRecord").empty());
    const QList<QStringList> writes =
        file->rows(QStringLiteral("SELECT disk, others FROM ScheduleWrites ORDER BY n LIMIT 1"));
    ASSERT_EQ(writes.size(), 1);
    auto json = [](const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); };
    EXPECT_EQ(json(writes[0][0]).value(QStringLiteral("CurDisk")).toString(), QString());
    // toString() also gives an empty string for a null or missing value, so the type is checked to
    // make sure that an empty string was stored.
    EXPECT_EQ(json(writes[0][0]).value(QStringLiteral("CurDisk")).type(), QJsonValue::String);
    EXPECT_TRUE(json(writes[0][1]).value(QStringLiteral("Started")).toBool());
    EXPECT_FALSE(button("btnStartRecord")->isVisible());
    EXPECT_TRUE(button("btnStopRecord")->isVisible());
    EXPECT_FALSE(button("btnAddRecordDev")->isEnabled());
    EXPECT_FALSE(button("btnDeleteRecordDev")->isEnabled());
    EXPECT_FALSE(button("btnConfigSchedule")->isEnabled());
    EXPECT_FALSE(button("btnSaveRecordTime")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("groupBoxTime")->isEnabled());
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(bandOf(i), kLockedBand) << i;
    }
    // The worker's first tick picks the record disk.
    ASSERT_TRUE(waitUntilPumping([&] { return AppData::recordSchedule().diskConfig.CurDisk == rec; },
                                 std::chrono::seconds(30)));

    // The last scheduled device goes: the worker stops the schedule, the
    // page unlocks and says so once.
    TipWatcher tips;
    emit IPCEvent::Instance()->sig_removeDevice(kSn);
    // The page unlocks and the record is written at different moments, so each has its own wait;
    // reading the database right after the button appears could still find the old value.
    ASSERT_TRUE(waitUntilPumping([&] { return button("btnStartRecord")->isVisible(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(editable());
    EXPECT_EQ(bandOf(1), kEditableBand);
    EXPECT_FALSE(button("btnStartRecord")->isEnabled());  // no row left
    ASSERT_TRUE(waitUntilPumping([&] { return !stored("Others").value(QStringLiteral("Started")).toBool(); },
                                 std::chrono::seconds(30)));
    // Comparing the whole list checks the text and that the tip came up exactly once.
    EXPECT_EQ(tips.shown, QStringList{QStringLiteral("The video record has been stopped.")});

    // A database that can no longer be written: the warning, not the success.
    const QString db = volume(QStringLiteral("db"));
    // Binding the directory onto itself gives it a mount of its own, which the second command can
    // make read-only without changing the rest. Both need the right to mount, so the exit codes
    // are asserted.
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), db, db}), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), db}),
              0);
    drawMonday(900, 1000);
    {
        const std::vector<Box> boxes = clickAnswering("btnSaveRecordTime");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Alert"));
        EXPECT_EQ(boxes[0].text, QStringLiteral("Save Failed!"));
    }
}

TEST(SchedulePageOnVolumes, StartChecksLockAndTheWorkersStop)
{
    testvolumes::expectCasePasses({QStringLiteral("rec=4096M"), QStringLiteral("db=16M")},
                                  QStringLiteral("SchedulePage.DISABLED_StartChecksLockAndTheWorkersStop"));
}

// The worker has to give up by itself when the only disk is full and the policy is to stop. In
// contrast to the removed device above, the row stays in the table, so Start is enabled again
// afterwards.
TEST_F(SchedulePage, DISABLED_AFullDiskUnderTheStopPolicyStops)
{
    ASSERT_TRUE(testvolumes::inside());
    addCamera(kSn);
    const QString full = volume(QStringLiteral("full"));
    setStored([&](RecordSchedule &s) {
        s.diskConfig.SavePolicyWhenFull = 0;
        s.diskConfig.Disks = {{full, true}};
        // The span covers the whole day, so the fixed clock at 09:00 falls inside it and the
        // schedule is due at once.
        s.timeConfig.Monday = {RecordTimeSpan{0, 1440}};
    });
    makePage();
    emit IPCEvent::Instance()->sig_addToRecordSchedule({kSn});
    TipWatcher tips;
    EXPECT_TRUE(clickAnswering("btnStartRecord").empty());
    EXPECT_TRUE(button("btnStopRecord")->isVisible());
    EXPECT_FALSE(editable());
    ASSERT_TRUE(waitUntilPumping([&] { return button("btnStartRecord")->isVisible(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(editable());
    EXPECT_FALSE(button("btnStopRecord")->isVisible());
    EXPECT_TRUE(button("btnStartRecord")->isEnabled());
    ASSERT_TRUE(waitUntilPumping([&] { return !AppData::recordSchedule().others.Started; },
                                 std::chrono::seconds(30)));
    EXPECT_EQ(tips.shown, QStringList{QStringLiteral("The video record has been stopped.")});
}

TEST(SchedulePageOnVolumes, AFullDiskUnderTheStopPolicyStops)
{
    // No file is written to fill the volume: 64M in total is little enough for the worker to treat
    // it as full, while the start case gives its record disk 4096M.
    testvolumes::expectCasePasses({QStringLiteral("full=64M"), QStringLiteral("db=16M")},
                                  QStringLiteral("SchedulePage.DISABLED_AFullDiskUnderTheStopPolicyStops"));
}

// Each showing reloads the spans from the stored schedule and allows the selection tip once more.
// The stored span {100, 90} ends before it begins, which shows whether a step passes spans on as
// they are or tidies them.
TEST_F(SchedulePage, ShowingAgainDropsUnsavedSpansAndRearmsTheTip)
{
    addCamera(kSn);
    setStored([](RecordSchedule &s) {
        s.timeConfig.Monday = {RecordTimeSpan{60, 120}, RecordTimeSpan{100, 90}};
        s.timeConfig.Sunday = {RecordTimeSpan{1300, 1440}};
    });
    makePage();
    // Stored as they stand, nonsense included.
    EXPECT_EQ(day(1)->getTimeSpans(), (QList<ScheduleSpan>{{60, 120}, {100, 90}}));
    EXPECT_EQ(day(7)->getTimeSpans(), (QList<ScheduleSpan>{{1300, 1440}}));
    // The merge after a drag drops spans of no length, stored ones too.
    drawMonday(480, 600);
    // {100, 90} is gone, and {60, 120} and {480, 600} do not touch, so they stay two spans.
    EXPECT_EQ(day(1)->getTimeSpans(), (QList<ScheduleSpan>{{60, 120}, {480, 600}}));
    page->hide();
    page->show();
    // The drag was never saved, so the stored pair is back, the reversed span included.
    EXPECT_EQ(day(1)->getTimeSpans(), (QList<ScheduleSpan>{{60, 120}, {100, 90}}));

    emit IPCEvent::Instance()->sig_addToRecordSchedule({kSn});
    RecordTableView *table = recordTable();
    auto *tip = child<QLabel>("labTips");
    EXPECT_FALSE(tip->isVisible());
    // visualRect gives viewport coordinates, so the mouse events go to the viewport and not to the
    // table itself.
    const QPoint cell = table->visualRect(table->model()->index(0, 1)).center();
    QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->text(), QStringLiteral("Hold down the Ctrl key to select more, press Ctrl+A to select all."));
    ASSERT_TRUE(waitUntilPumping([&] { return !tip->isVisible(); }, std::chrono::seconds(30)));
    // The tip has hidden itself by now, and a second click in the same showing must not bring it
    // back. The click also leaves the row selected for the delete that follows.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    EXPECT_FALSE(tip->isVisible());
    // The selected row goes with Delete, and returns to the add table.
    ASSERT_EQ(recordTable()->getSelectedSerialNumbers(), QStringList{kSn});
    button("btnDeleteRecordDev")->click();
    EXPECT_EQ(recordTable()->rowCount(), 0);
    EXPECT_EQ(addTable()->getCheckedSerialNumbers(), QStringList());
    EXPECT_EQ(addTable()->model()->rowCount(), 1);
    EXPECT_FALSE(inScheduleInDb(kSn));
    EXPECT_FALSE(button("btnStartRecord")->isEnabled());

    // Hiding and showing the page arms the tip again, so the next click raises it.
    page->hide();
    page->show();
    emit IPCEvent::Instance()->sig_addToRecordSchedule({kSn});
    const QPoint again = table->visualRect(table->model()->index(0, 1)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, again);
    EXPECT_TRUE(tip->isVisible());
}

TEST_F(SchedulePage, ATickedRowComesBackUnticked)
{
    addCamera(kSn);
    addCamera(QStringLiteral("SN-REC-2"));
    makePage();
    emit IPCEvent::Instance()->sig_addDevice(QStringLiteral("Default"), kSn);
    emit IPCEvent::Instance()->sig_addDevice(QStringLiteral("Default"), QStringLiteral("SN-REC-2"));
    // Row 1 is ticked by hand and joinByTheAddPanel ticks the first device, so one press of Add
    // has to move both.
    addTable()->model()->setData(addTable()->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    joinByTheAddPanel(kSn);
    EXPECT_EQ(recordTable()->rowCount(), 2);
    EXPECT_TRUE(inScheduleInDb(kSn));
    EXPECT_TRUE(inScheduleInDb(QStringLiteral("SN-REC-2")));
    EXPECT_FALSE(page->findChild<FrmAddRecordDev *>()->isVisible());
    emit IPCEvent::Instance()->sig_deleteFromRecordSchedule({kSn, QStringLiteral("SN-REC-2")});
    EXPECT_EQ(addTable()->model()->rowCount(), 2);
    // The rows come back without the ticks they left with; otherwise the next Add would take them
    // along unasked.
    EXPECT_TRUE(addTable()->getCheckedSerialNumbers().isEmpty());
    EXPECT_FALSE(inScheduleInDb(kSn));
    // A device the client removes leaves both tables.
    emit IPCEvent::Instance()->sig_removeDevice(kSn);
    EXPECT_EQ(addTable()->model()->rowCount(), 1);
}

TEST_F(SchedulePage, PanelsCoverThePageAndOpenFromItsButtons)
{
    makePage();
    auto *addPanel = page->findChild<FrmAddRecordDev *>();
    auto *storage = page->findChild<FrmRecordConfig *>();
    ASSERT_NE(storage, nullptr);
    EXPECT_FALSE(addPanel->isVisible());
    EXPECT_FALSE(storage->isVisible());
    page->resize(1111, 777);
    // The hidden panels have to follow the page's size as well, so that they cover it whenever
    // they are opened.
    EXPECT_EQ(addPanel->size(), QSize(1111, 777));
    EXPECT_EQ(storage->size(), QSize(1111, 777));
    button("btnConfigSchedule")->click();
    EXPECT_TRUE(storage->isVisible());
    devdialogs::child<QPushButton>(storage, "btnCancel")->click();
    button("btnAddRecordDev")->click();
    EXPECT_TRUE(addPanel->isVisible());
    // Add with nothing ticked still tells the hub, with an empty list.
    QSignalSpy adds(IPCEvent::Instance(), &IPCEvent::sig_addToRecordSchedule);
    devdialogs::child<QPushButton>(addPanel, "btnAdd")->click();
    ASSERT_EQ(adds.count(), 1);
    EXPECT_TRUE(adds.at(0).at(0).toStringList().isEmpty());
    EXPECT_FALSE(addPanel->isVisible());
    button("btnAddRecordDev")->click();
    devdialogs::child<QPushButton>(addPanel, "btnCancel")->click();
    EXPECT_FALSE(addPanel->isVisible());
    // The count is still 1 from the Add before, so Cancel closed the panel without sending
    // anything.
    EXPECT_EQ(adds.count(), 1);
}

// Ending the worker from outside differs from the worker's own stop: that one clears Started,
// while stopSchedule leaves it set in memory and in the database.
TEST_F(SchedulePage, StopScheduleEndsTheWorkerAndKeepsStarted)
{
    setStored([](RecordSchedule &s) { s.others.Started = true; });
    // Taken before the page exists, so the one thread that comes on top is the page's worker,
    // whatever other Qt threads are running.
    const int before = qtThreads();
    makePage();
    ASSERT_TRUE(waitUntilPumping([&] { return qtThreads() == before + 1; }));
    page->stopSchedule();
    // The worker has ended when the stop returns; its task may linger in
    // /proc for a moment while the thread library finishes it.
    EXPECT_TRUE(waitUntilPumping([&] { return qtThreads() == before; })) << qtThreads();
    EXPECT_TRUE(AppData::recordSchedule().others.Started);
    EXPECT_TRUE(stored("Others").value(QStringLiteral("Started")).toBool());
}

// ---- screenshots ----

TEST_F(SchedulePage, DISABLED_ShowAndShoot)
{
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    addCamera(kSn);
    setStored([](RecordSchedule &s) {
        s.timeConfig.Monday = {RecordTimeSpan{480, 750}, RecordTimeSpan{1080, 1320}};
        s.timeConfig.Wednesday = {RecordTimeSpan{0, 360}};
        s.timeConfig.Sunday = {RecordTimeSpan{1320, 1440}};
    });
    makePage();
    emit IPCEvent::Instance()->sig_addToRecordSchedule({kSn});
    // Minute 600 lies inside the 480 to 750 span, so the picture shows the row with the pointer
    // resting on a span.
    scheduletest::moveTo(day(1), scheduletest::xFor(day(1)->width(), 600), false);

    const QImage editable = helpertest::showAndGrab(page.get());
    ASSERT_FALSE(editable.isNull());
    EXPECT_GT(helpertest::countPixels(editable, editable.rect(), kEditableBand), 0);
    EXPECT_TRUE(editable.save(helpertest::screenshotPath(QStringLiteral("recordschedule_editable.png"))));

    page->setEditable(false);
    const QImage locked = helpertest::showAndGrab(page.get());
    ASSERT_FALSE(locked.isNull());
    EXPECT_GT(helpertest::countPixels(locked, locked.rect(), kLockedBand), 0);
    // Not one pixel of the editable colour may be left, so a single row that failed to lock is
    // enough to fail the check.
    EXPECT_EQ(helpertest::countPixels(locked, locked.rect(), kEditableBand), 0);
    EXPECT_TRUE(locked.save(helpertest::screenshotPath(QStringLiteral("recordschedule_locked.png"))));

    page->setEditable(true);
    QImage editor;
    // The driver must be in place before the double click, which opens the editor. Its callback
    // takes the picture and rejects the dialog, so the editor closes without a change and the test
    // can go on.
    scheduletest::EditorDriver driver([&](ScheduleEdit *open) {
        editor = helpertest::showAndGrab(open);
        open->reject();
    });
    const QPoint span(scheduletest::xFor(day(1)->width(), 600), 20);
    QTest::mouseClick(day(1), Qt::LeftButton, Qt::NoModifier, span);
    QTest::mouseDClick(day(1), Qt::LeftButton, Qt::NoModifier, span);
    ASSERT_EQ(driver.opened, 1);
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor.save(helpertest::screenshotPath(QStringLiteral("recordschedule_editor.png"))));
}

// Starts this same test program under a virtual display to run DISABLED_ShowAndShoot, then checks
// the pictures it left. The screen of 1400x1000 has room for the 1300x900 page.
TEST(SchedulePageOnXvfb, Screenshots)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    const QStringList names{"recordschedule_editable.png", "recordschedule_locked.png", "recordschedule_editor.png"};
    for (const QString &name : names) {
        // Pictures of an earlier run are removed first, so a file found at the end was made by
        // this child.
        QFile::remove(shots + QLatin1Char('/') + name);
    }
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1400x1000x24"),
        helpertest::selfChildCommand(QStringLiteral("SchedulePage.DISABLED_ShowAndShoot")),
        helpertest::xvfbChildEnvironment(kXvfbChild, shots), 120000);
    ASSERT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
    for (const QString &name : names) {
        // QImage is null for a missing file and for one it cannot decode, so this covers both.
        EXPECT_FALSE(QImage(shots + QLatin1Char('/') + name).isNull()) << name.toStdString();
    }
}

}  // namespace
