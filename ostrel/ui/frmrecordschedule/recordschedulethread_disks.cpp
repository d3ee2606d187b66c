// The when-full policies and the disk search of the recording worker.
#include "app/appdata.h"
#include "rcdscthr_log.h"
#include "recorddisks.h"
#include "recordschedulethread.h"
#include "utils/diskinfohelper.h"

namespace {

quint32 freeMB(const QString &disk)
{
    return DiskInfoHelper::Instance()->getFreeSpaceMB(disk);
}

}  // namespace

bool RecordScheduleThread::getAvalibleDisk(const RecordSchedule &schedule, const QString &cur, quint32 minimum,
                                           QString &result)
{
    // An unlisted disk is only logged; the search goes ahead all the same.
    if (!schedule.diskConfig.Disks.contains(cur)) {
        rcdscthr::warn(QStringLiteral("not find ") + cur);
    }
    return RecordDisks::findWithRoom(schedule.diskConfig.Disks, cur, minimum, &result) == RecordDisks::Search::Found;
}

bool RecordScheduleThread::currentDisk(const RecordSchedule &schedule, QString *disk)
{
    const RecordDiskConfig &config = schedule.diskConfig;
    // QMap::value gives false for a missing key, so this one test covers both an unlisted disk and
    // a disabled one.
    if (!config.CurDisk.isEmpty() && !config.Disks.value(config.CurDisk)) {
        rcdscthr::warn(QStringLiteral("record disk is not an enabled disk of the list: ") + config.CurDisk);
    }
    if (RecordDisks::currentDisk(config, disk)) {
        return true;
    }
    scheduleCannotGoOn(QStringLiteral("get 1st disk fail to stop record"));
    return false;
}

template <>
void RecordScheduleThread::handleRecording<RecordScheduleThread::OVERRIDE_RECORD_WHEN_FULL>(RecordSchedule &schedule)
{
    QString disk;
    if (!currentDisk(schedule, &disk)) {
        return;
    }
    // The low-water mark only decides when to act. The disk that is then accepted is measured
    // against a separate minimum, OverrideNeedsMB, and stray files are removed before any
    // recording is.
    if (freeMB(disk) < RecordDisks::LowWaterMB) {
        removeIllegalDirFiles(schedule);
        if (freeMB(disk) < RecordDisks::LowWaterMB) {
            QString found;
            // Deletes one recording at a time and searches again after each, so no more go than
            // needed. The disk found may be another than the current one.
            while (!getAvalibleDisk(schedule, disk, RecordDisks::OverrideNeedsMB, found)) {
                if (!removeOneEarliestRecordFile(schedule)) {
                    scheduleCannotGoOn(QStringLiteral("there is no record file to remvoe"));
                    return;
                }
            }
            if (found != disk) {
                // startRecords leaves a running recording in its old folder, so the slots must be
                // stopped for the new disk to take effect.
                stopRecords(schedule);
                disk = found;
                saveCurDisk(schedule, disk);
            }
        }
        // Comes after the deletions, so the folders they emptied can go in the same tick, and
        // before startRecords asks for the device folders again.
        removeEmptyDir(schedule);
    }
    startRecords(disk, schedule);
}

template <>
void RecordScheduleThread::handleRecording<RecordScheduleThread::STOP_RECORD_WHEN_FULL>(RecordSchedule &schedule)
{
    QString disk;
    if (!currentDisk(schedule, &disk)) {
        return;
    }
    if (freeMB(disk) < RecordDisks::LowWaterMB) {
        QString found;
        // This policy deletes nothing: either a disk with StopNeedsMB is found or the schedule
        // ends.
        if (!getAvalibleDisk(schedule, disk, RecordDisks::StopNeedsMB, found)) {
            scheduleCannotGoOn(QStringLiteral("disk is full to stop record"));
            return;
        }
        if (found != disk) {
            disk = found;
            stopRecords(schedule);
        }
    }
    // Outside the low-space branch, so that a disk chosen because CurDisk was empty is saved too,
    // not only one found by the search.
    if (schedule.diskConfig.CurDisk != disk) {
        saveCurDisk(schedule, disk);
    }
    startRecords(disk, schedule);
}
