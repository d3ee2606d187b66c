/*
 * Runs the recording schedule from a timer that lives on the worker's thread. Each timeout takes a
 * fresh copy of the schedule, checks the time window, and then either stops the recordings or
 * hands over to the code for the chosen when-full policy. Hub signals edit the device list that
 * the ticks read, and the owner's calls are queued so that they take their turn with both. The
 * thread's interval has to be set through startThread before startSchedule is served.
 */
#include "recordschedulethread.h"

#include "app/appdata.h"
#include "core_videobase/meltraclock.h"
#include "db/userdbv2.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "ipc/workerthread.h"
#include "rcdscthr_log.h"
#include "recordfilelist.h"
#include "scheduletime.h"

RecordScheduleThread::RecordScheduleThread(QObject *parent) : QObject(parent)
{
    initSignalSlots();
}

RecordScheduleThread::~RecordScheduleThread()
{
    quitThread();
}

bool RecordScheduleThread::startThread(int interval)
{
    interval_ = interval;
    workerthread::start(this, &thread_);
    return true;
}

void RecordScheduleThread::quitThread()
{
    workerthread::stop(&thread_);
}

void RecordScheduleThread::startSchedule()
{
    // Queued because a QTimer must be created, started and stopped in the thread it belongs to.
    QMetaObject::invokeMethod(this, "onStartSchedule", Qt::QueuedConnection);
}

void RecordScheduleThread::stopSchedule()
{
    QMetaObject::invokeMethod(this, "onStopSchedule", Qt::QueuedConnection);
}

void RecordScheduleThread::onStarted() {}

void RecordScheduleThread::onFinished()
{
    onAbortSchedule();
}

void RecordScheduleThread::initSignalSlots()
{
    IPCEvent *hub = IPCEvent::Instance();
    connect(hub, &IPCEvent::sig_removeDevice, this, &RecordScheduleThread::onRemoveDevice, Qt::UniqueConnection);
    connect(hub, &IPCEvent::sig_addToRecordSchedule, this, &RecordScheduleThread::onAddToRecordSchedule,
            Qt::UniqueConnection);
    connect(hub, &IPCEvent::sig_deleteFromRecordSchedule, this, &RecordScheduleThread::onDeleteFromRecordSchedule,
            Qt::UniqueConnection);
}

void RecordScheduleThread::onStartSchedule()
{
    if (timer_.isNull()) {
        timer_ = QSharedPointer<QTimer>(new QTimer);
    }
    // The unique connection keeps a second start from handling each timeout twice; it only
    // restarts the interval.
    connect(timer_.data(), &QTimer::timeout, this, &RecordScheduleThread::onTimerTimeout, Qt::UniqueConnection);
    timer_->start(interval_);
}

void RecordScheduleThread::onStopSchedule()
{
    stopRecords(AppData::recordSchedule());
    UserDBV2::Instance()->updateRecordSchedule(AppData::setRecordStarted(false));
    if (!timer_.isNull()) {
        timer_->stop();
        timer_.reset();
    }
}

// Ends recordings as onStopSchedule does but leaves the saved started flag as it is, so a
// finishing thread does not mark the schedule as stopped.
void RecordScheduleThread::onAbortSchedule()
{
    stopRecords(AppData::recordSchedule());
    if (!timer_.isNull()) {
        timer_->stop();
        timer_.reset();
    }
}

void RecordScheduleThread::onTimerTimeout()
{
    // A list kept from an earlier tick would miss the files recorded since.
    tickFiles_.reset();
    RecordSchedule schedule = AppData::recordSchedule();
    if (!ScheduleTime::inForce(schedule.timeConfig, MeltraClock::now())) {
        // The timer keeps running outside the window, so a later tick can start recording again.
        // The repeated stop does little, as stopRecord returns early for a device that is not
        // recording.
        stopRecords(schedule);
        return;
    }
    switch (schedule.diskConfig.SavePolicyWhenFull) {
    case STOP_RECORD_WHEN_FULL:
        handleRecording<STOP_RECORD_WHEN_FULL>(schedule);
        break;
    case OVERRIDE_RECORD_WHEN_FULL:
        handleRecording<OVERRIDE_RECORD_WHEN_FULL>(schedule);
        break;
    default:
        break;
    }
    tickFiles_.reset();
}

void RecordScheduleThread::onRemoveDevice(QString serialNumber)
{
    if (!devices_.contains(serialNumber)) {
        return;
    }
    // onAddToRecordSchedule appends without looking for duplicates, so every occurrence has to go.
    devices_.removeAll(serialNumber);
    if (timer_.isNull() || !timer_->isActive()) {
        return;
    }
    const QSharedPointer<WyvNetDevice> device = IPCHelper::getAddedDevice(serialNumber);
    if (!device.isNull()) {
        stopRecord(device, AppData::recordSchedule().fileConfig.StreamType);
    }
    if (devices_.isEmpty()) {
        scheduleCannotGoOn(QStringLiteral("record devices is emtpy"));
    }
}

void RecordScheduleThread::onAddToRecordSchedule(QStringList serialnumbers)
{
    devices_.append(serialnumbers);
}

void RecordScheduleThread::onDeleteFromRecordSchedule(QStringList serialnumbers)
{
    for (const QString &sn : serialnumbers) {
        devices_.removeAll(sn);
    }
}

void RecordScheduleThread::saveCurDisk(RecordSchedule &schedule, const QString &disk)
{
    // The tick's own copy changes along with the shared record, so later steps of this tick see
    // the new disk.
    schedule.diskConfig.CurDisk = disk;
    UserDBV2::Instance()->updateRecordSchedule(AppData::setRecordCurDisk(disk));
}

void RecordScheduleThread::scheduleCannotGoOn(const QString &why)
{
    rcdscthr::warn(why);
    if (!timer_.isNull()) {
        timer_->stop();
    }
    emit IPCEvent::Instance()->sig_recordScheduleStopped();
}
