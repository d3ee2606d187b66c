/*
 * Builds the page by hand and turns button presses into IPCEvent signals that come back to its own
 * slots, so a start, stop or move emitted elsewhere takes the same path. The constructor's order
 * matters: buildWidgets names the widgets, initForm collects the day rows by name, and the buttons
 * are bound by name after that. Recording times go from AppData into the day rows when the page is
 * shown and back on Save; a start checks the stored record, not the rows on screen. A timer
 * refreshes both device tables until stopSchedule drops it.
 */
#include "frmrecordschedule.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "addrecordtable/addrecordtableview.h"
#include "app/appdata.h"
#include "db/userdbv2.h"
#include "frmaddrecorddev.h"
#include "frmrecordconfig.h"
#include "helper/quihelper.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "recordschedulethread.h"
#include "recordtable/recordtableview.h"
#include "scheduletime.h"
#include "timeschedule.h"

namespace {

constexpr int kRefreshInterval = 2000;
constexpr int kWorkerTick = 2000;
constexpr int kTipShown = 5000;

// Filled by position in the two functions below, so the order of the fields is part of the
// contract: the locked set takes ScheduleCellColors 2, 3 and 1 for band, text and span.
struct RowColours {
    QString band;
    QString text;
    QString span;
};

RowColours editableColours()
{
    return {AppData::PlaybackBackgroundColor, AppData::VideoTextColor, AppData::ScheduleCellColors[0]};
}

RowColours lockedColours()
{
    return {AppData::ScheduleCellColors[2], AppData::ScheduleCellColors[3], AppData::ScheduleCellColors[1]};
}

void paintRow(TimeSchedule *row, const RowColours &colours)
{
    row->setBgColor(QColor(colours.band));
    row->setTextColor(QColor(colours.text));
    row->setSpanColor(QColor(colours.span));
}

QPushButton *namedButton(const QString &name, const QString &text, int width, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(width, 30);
    return button;
}

// Looks at the enabled flag alone, not at whether the volume is present now; an enabled disk that
// is unplugged still counts.
bool someDiskEnabled(const RecordSchedule &schedule)
{
    for (auto disk = schedule.diskConfig.Disks.cbegin(); disk != schedule.diskConfig.Disks.cend(); ++disk) {
        if (disk.value()) {
            return true;
        }
    }
    return false;
}

// Weekdays run from 1 (Monday) to 7 (Sunday), one more than the index into days. One span on a
// single day is enough.
bool someDayHasSpans(const RecordSchedule &schedule)
{
    for (int weekday = 1; weekday <= 7; ++weekday) {
        if (!ScheduleTime::spansOf(schedule.timeConfig, weekday).isEmpty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

FrmRecordSchedule::FrmRecordSchedule(QWidget *parent) : QWidget(parent)
{
    // Created first because initOthers, at the end of this constructor, starts it. It has no
    // parent, so its lifetime rests with the shared pointer and not with the widget tree.
    worker.reset(new RecordScheduleThread(nullptr));
    buildWidgets();
    initForm();
    initWidgets();
    initSignalSlots();
    // Binds the on_<objectName>_clicked slots to the buttons. It searches the existing children,
    // so it must come after buildWidgets; renaming a button's object name or its slot alone
    // silently breaks the binding.
    QMetaObject::connectSlotsByName(this);
    initOthers();
}

FrmRecordSchedule::~FrmRecordSchedule() = default;

void FrmRecordSchedule::buildWidgets()
{
    setObjectName(QStringLiteral("FrmRecordSchedule"));
    setWindowTitle(QStringLiteral("FrmRecordSchedule"));
    auto *outer = new QVBoxLayout(this);

    auto *actions = new QHBoxLayout;
    btnAddRecordDev = namedButton(QStringLiteral("btnAddRecordDev"), tr("Add"), 120, this);
    btnDeleteRecordDev = namedButton(QStringLiteral("btnDeleteRecordDev"), tr("Delete"), 120, this);
    btnConfigSchedule = namedButton(QStringLiteral("btnConfigSchedule"), tr("Configuration"), 120, this);
    btnStartRecord = namedButton(QStringLiteral("btnStartRecord"), tr("Start"), 120, this);
    btnStopRecord = namedButton(QStringLiteral("btnStopRecord"), tr("Stop"), 120, this);
    for (QPushButton *button :
         {btnAddRecordDev, btnDeleteRecordDev, btnConfigSchedule, btnStartRecord, btnStopRecord}) {
        actions->addWidget(button);
    }
    labTips = new QLabel(this);
    labTips->setObjectName(QStringLiteral("labTips"));
    actions->addWidget(labTips, 1);
    outer->addLayout(actions);

    tableView = new RecordTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    outer->addWidget(tableView, 1);

    auto *timeTitle = new QHBoxLayout;
    labTitle = new QLabel(tr("Record Time"), this);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    btnSaveRecordTime = namedButton(QStringLiteral("btnSaveRecordTime"), tr("Save"), 100, this);
    timeTitle->addWidget(labTitle, 1);
    timeTitle->addWidget(btnSaveRecordTime);
    outer->addLayout(timeTitle);

    groupBoxTime = new QGroupBox(this);
    groupBoxTime->setObjectName(QStringLiteral("groupBoxTime"));
    groupBoxTime->setMinimumHeight(450);
    auto *grid = new QGridLayout(groupBoxTime);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    const QStringList dayNames{tr("Monday"), tr("Tuesday"), tr("Wednesday"), tr("Thursday"),
                               tr("Friday"), tr("Saturday"), tr("Sunday")};
    for (int i = 0; i < dayNames.size(); ++i) {
        auto *label = new QLabel(dayNames.at(i), groupBoxTime);
        // Yields "label", then "label_2" to "label_7". The rows beside them are "timeSchedule1" to
        // "timeSchedule7", the names initForm looks up.
        label->setObjectName(i == 0 ? QStringLiteral("label") : QStringLiteral("label_%1").arg(i + 1));
        label->setMaximumWidth(70);
        auto *row = new TimeSchedule(groupBoxTime);
        row->setObjectName(QStringLiteral("timeSchedule%1").arg(i + 1));
        grid->addWidget(label, i, 0);
        grid->addWidget(row, i, 1);
    }
    outer->addWidget(groupBoxTime);
}

void FrmRecordSchedule::initForm()
{
    // Emptied first so that a second call does not leave 14 rows. The lookup by number puts Monday
    // at index 0, which showEvent and the Save slot rely on when they use i + 1 as the weekday.
    days.clear();
    for (int i = 1; i <= 7; ++i) {
        days.append(groupBoxTime->findChild<TimeSchedule *>(QStringLiteral("timeSchedule%1").arg(i)));
    }
    for (TimeSchedule *row : days) {
        row->setLongTickHeight(10);
        paintRow(row, editableColours());
    }
    // Start stays disabled until updateStartButton finds a row in the record table.
    btnStartRecord->setEnabled(false);
    btnStopRecord->hide();
    labTips->setText(tr("Hold down the Ctrl key to select more, press Ctrl+A to select all."));
    labTips->hide();
}

void FrmRecordSchedule::initWidgets()
{
    if (!addPanel) {
        addPanel = new FrmAddRecordDev(this);
    }
    if (!storagePanel) {
        storagePanel = new FrmRecordConfig(this);
    }
}

void FrmRecordSchedule::initSignalSlots()
{
    IPCEvent *hub = IPCEvent::Instance();
    // Unique connections keep a repeated call of this public slot from doubling the handlers; with
    // two, a single start signal would run onRecordScheduleStarted twice.
    connect(hub, &IPCEvent::sig_addDevice, this, &FrmRecordSchedule::onAddDevice, Qt::UniqueConnection);
    connect(hub, &IPCEvent::sig_removeDevice, this, &FrmRecordSchedule::onRemoveDevice, Qt::UniqueConnection);
    connect(hub, &IPCEvent::sig_addToRecordSchedule, this, &FrmRecordSchedule::onAddToRecordSchedule,
            Qt::UniqueConnection);
    connect(hub, &IPCEvent::sig_deleteFromRecordSchedule, this, &FrmRecordSchedule::onDeleteFromRecordSchedule,
            Qt::UniqueConnection);
    connect(hub, &IPCEvent::sig_recordScheduleStarted, this, &FrmRecordSchedule::onRecordScheduleStarted,
            Qt::UniqueConnection);
    connect(hub, &IPCEvent::sig_recordScheduleStopped, this, &FrmRecordSchedule::onRecordScheduleStopped,
            Qt::UniqueConnection);
    connect(tableView, &QAbstractItemView::pressed, this, &FrmRecordSchedule::onTablePressed, Qt::DirectConnection);
}

void FrmRecordSchedule::initOthers()
{
    // A running timer is kept. stopSchedule resets the pointer, so a later call would create a new
    // one.
    if (!refreshTimer) {
        refreshTimer.reset(new QTimer(nullptr));
        connect(refreshTimer.data(), &QTimer::timeout, this, &FrmRecordSchedule::onUpdateTimerTimeout,
                Qt::UniqueConnection);
        refreshTimer->start(kRefreshInterval);
    }
    worker->startThread(kWorkerTick);
}

// Shows the multi-selection hint on the first press in the table after the page is shown, then
// hides it after 5 seconds. Further presses do nothing until showEvent arms it again.
void FrmRecordSchedule::onTablePressed()
{
    if (!tipArmed) {
        return;
    }
    tipArmed = false;
    labTips->show();
    // With the label as context the pending hide is dropped if the label is destroyed first.
    QTimer::singleShot(kTipShown, labTips, &QLabel::hide);
}

void FrmRecordSchedule::on_btnAddRecordDev_clicked()
{
    addPanel->show();
    addPanel->raise();
}

void FrmRecordSchedule::on_btnDeleteRecordDev_clicked()
{
    // The rows are not touched here; the signal returns to onDeleteFromRecordSchedule, which moves
    // them.
    emit IPCEvent::Instance()->sig_deleteFromRecordSchedule(tableView->getSelectedSerialNumbers());
}

void FrmRecordSchedule::on_btnConfigSchedule_clicked()
{
    // Loaded before showing, so that every opening starts from the stored values instead of what
    // an earlier opening left in the controls.
    storagePanel->loadConfig();
    storagePanel->show();
    storagePanel->raise();
}

void FrmRecordSchedule::on_btnStartRecord_clicked()
{
    emit IPCEvent::Instance()->sig_recordScheduleStarted();
}

void FrmRecordSchedule::on_btnStopRecord_clicked()
{
    emit IPCEvent::Instance()->sig_recordScheduleStopped();
}

void FrmRecordSchedule::on_btnSaveRecordTime_clicked()
{
    // Works on a copy of the whole record and replaces just the seven span lists, so the disk
    // settings and the other fields are written back as they were.
    RecordSchedule schedule = AppData::recordSchedule();
    for (int i = 0; i < days.size(); ++i) {
        // spansOf gives access to the list inside the copy, so the assignment changes schedule
        // itself; index 0 writes weekday 1, index 6 weekday 7.
        ScheduleTime::spansOf(schedule.timeConfig, i + 1) = days.at(i)->getTimeSpans();
    }
    AppData::setRecordSchedule(schedule);
    if (UserDBV2::Instance()->updateRecordSchedule(schedule)) {
        QUIHelper::showMessageBoxInfo(tr("Confirm"), tr("Save Success"), 0, true);
    } else {
        QUIHelper::showMessageBoxWarning(tr("Alert"), tr("Save Failed!"), 0, true);
    }
}

// A newly added device goes to the add table, as a candidate; it enters the record table through
// onAddToRecordSchedule.
void FrmRecordSchedule::onAddDevice(QString group, QString serialNumber)
{
    Q_UNUSED(group)
    addPanel->getTableView()->appendRow(serialNumber);
}

void FrmRecordSchedule::onRemoveDevice(QString serialNumber)
{
    // The page keeps no note of which table holds a device, so both are asked to drop it.
    tableView->removeRow(serialNumber);
    addPanel->getTableView()->removeRow(serialNumber);
    // Start is offered only while some device is scheduled.
    updateStartButton();
}

void FrmRecordSchedule::onAddToRecordSchedule(QStringList serialnumbers)
{
    moveDevices(serialnumbers, true);
}

void FrmRecordSchedule::onDeleteFromRecordSchedule(QStringList serialnumbers)
{
    moveDevices(serialnumbers, false);
}

// For each serial number the row changes tables and the database flag follows. An empty list moves
// nothing and just re-evaluates the Start button.
void FrmRecordSchedule::moveDevices(const QStringList &serialnumbers, bool intoSchedule)
{
    AddRecordTableView *addTable = addPanel->getTableView();
    for (const QString &sn : serialnumbers) {
        if (intoSchedule) {
            tableView->appendRow(sn);
            addTable->removeRow(sn);
        } else {
            tableView->removeRow(sn);
            addTable->appendRow(sn);
        }
        IPCHelper::setDeviceRecordScheduleInDb(sn, intoSchedule);
    }
    updateStartButton();
}

void FrmRecordSchedule::updateStartButton()
{
    btnStartRecord->setEnabled(tableView->rowCount() > 0);
}

void FrmRecordSchedule::onRecordScheduleStarted()
{
    const RecordSchedule schedule = AppData::recordSchedule();
    // Both checks come before any state changes, so a refused start leaves the buttons, the stored
    // record and the worker as they were.
    if (!someDiskEnabled(schedule)) {
        QUIHelper::showMessageBoxWarning(tr("Alert"), tr("No disk has been set yet!"), 0, true);
        return;
    }
    if (!someDayHasSpans(schedule)) {
        QUIHelper::showMessageBoxWarning(tr("Alert"), tr("No time has been set yet!"), 0, true);
        return;
    }
    // Clears the disk of an earlier run before the record is written. With no current disk,
    // RecordDisks::currentDisk falls through to the first enabled, usable disk in key order.
    AppData::setRecordCurDisk(QString());
    UserDBV2::Instance()->updateRecordSchedule(AppData::setRecordStarted(true));
    btnStartRecord->hide();
    btnStopRecord->show();
    setEditable(false);
    // Comes last, after the started state is stored and the page is locked, so the schedule can't
    // be edited from here once the worker begins.
    worker->startSchedule();
}

void FrmRecordSchedule::onRecordScheduleStopped()
{
    btnStartRecord->show();
    btnStopRecord->hide();
    setEditable(true);
    worker->stopSchedule();
    QUIHelper::showTipBox(tr("Record Schedule"), tr("The video record has been stopped."), false, true, 5);
}

void FrmRecordSchedule::onUpdateTimerTimeout()
{
    addPanel->getTableView()->updateRows();
    tableView->updateRows();
}

void FrmRecordSchedule::setEditable(bool editable)
{
    // The casts give the braced list a single element type; the loop can't deduce one from a mix
    // of QPushButton and QGroupBox pointers. Start and Stop are left out, since Stop must stay
    // usable while the page is locked.
    for (QWidget *widget : {static_cast<QWidget *>(btnAddRecordDev), static_cast<QWidget *>(btnDeleteRecordDev),
                            static_cast<QWidget *>(btnConfigSchedule), static_cast<QWidget *>(btnSaveRecordTime),
                            static_cast<QWidget *>(groupBoxTime)}) {
        widget->setEnabled(editable);
    }
    // The day rows carry explicit colours, so they are repainted here to show the locked state.
    for (TimeSchedule *row : days) {
        paintRow(row, editable ? editableColours() : lockedColours());
    }
}

// The refresh timer goes first, so no further table update is triggered while the worker is being
// ended.
void FrmRecordSchedule::stopSchedule()
{
    if (refreshTimer) {
        refreshTimer->stop();
        refreshTimer.reset();
    }
    worker->quitThread();
}

void FrmRecordSchedule::showEvent(QShowEvent *event)
{
    // Refills the rows from the stored record, which discards edits that were not saved before the
    // page was hidden.
    const RecordSchedule schedule = AppData::recordSchedule();
    for (int i = 0; i < days.size(); ++i) {
        TimeSchedule *row = days.at(i);
        // Without this, each showing would append the same spans again.
        row->clearTimeSpans();
        for (const RecordTimeSpan &span : ScheduleTime::spansOf(schedule.timeConfig, i + 1)) {
            row->appendTimeSpan(span.Begin, span.End);
        }
    }
    tipArmed = true;
    QWidget::showEvent(event);
}

void FrmRecordSchedule::resizeEvent(QResizeEvent *event)
{
    // The two panels lie over the page outside its layout, so they have to be given its size by
    // hand.
    addPanel->resize(size());
    storagePanel->resize(size());
    QWidget::resizeEvent(event);
}
