// The recording worker's clean-up of the record trees: stray files, the
// oldest recording, and empty folders.
#include <QDir>
#include <QFileInfo>

#include "core_videobase/meltraclock.h"
#include "core_videobase/recordfilelayout.h"
#include "rcdscthr_log.h"
#include "recordfilelist.h"
#include "recordschedulethread.h"
#include "recordtree.h"
#include "utils/recordfolders.h"

namespace {

bool holdsAny(const QString &folder, const QSet<QString> &busy)
{
    const QString prefix = folder + QLatin1Char('/');
    for (const QString &path : busy) {
        if (path.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

bool isEmptyFolder(const QString &folder, const QSet<QString> &busy)
{
    const RecordTree::Usage usage = RecordTree::usageOf(folder);
    return usage.bytes == 0 && !usage.holdsOther && !holdsAny(folder, busy);
}

void removeEmptyFolder(const QString &folder)
{
    rcdscthr::info(QStringLiteral("remove empty dir : ") + folder);
    RecordTree::removeFolder(folder);
}

}  // namespace

RecordFileList &RecordScheduleThread::getRecordFiles(const RecordSchedule &schedule)
{
    if (!tickFiles_) {
        tickFiles_.reset(new RecordFileList(schedule.diskConfig.Disks));
    }
    return *tickFiles_;
}

void RecordScheduleThread::removeIllegalDirFiles(const RecordSchedule &schedule)
{
    getRecordFiles(schedule).removeWhere(
        [](const RecordFileList::Entry &entry) {
            const int dot = entry.name.lastIndexOf(QLatin1Char('.'));
            return dot < 0 || entry.name.mid(dot + 1) != QLatin1String("mp4");
        },
        RecordFileList::filesBeingRecorded(), 0);
}

bool RecordScheduleThread::removeOneEarliestRecordFile(const RecordSchedule &schedule)
{
    RecordFileList &files = getRecordFiles(schedule);
    if (files.isEmpty()) {
        rcdscthr::warn(QStringLiteral("not find record file"));
        return false;
    }
    return files.removeWhere([](const RecordFileList::Entry &) { return true; }, RecordFileList::filesBeingRecorded(),
                             1) > 0;
}

void RecordScheduleThread::removeEmptyDir(const RecordSchedule &schedule)
{
    const QString today = RecordFileLayout::dayFolder(MeltraClock::now());
    const QSet<QString> busy = RecordFileList::filesBeingRecorded();
    const QMap<QString, bool> &disks = schedule.diskConfig.Disks;
    for (auto it = disks.cbegin(); it != disks.cend(); ++it) {
        if (!it.value() || !QDir::isAbsolutePath(it.key())) {
            continue;
        }
        const QString root = QDir::cleanPath(RecordFolders::recordRoot(it.key()));
        for (const QString &deviceName : RecordTree::subFolders(root)) {
            const QString deviceFolder = root + QLatin1Char('/') + deviceName;
            for (const QString &dayName : RecordTree::subFolders(deviceFolder)) {
                const QString dayFolder = deviceFolder + QLatin1Char('/') + dayName;
                if (dayName < today && isEmptyFolder(dayFolder, busy)) {
                    removeEmptyFolder(dayFolder);
                }
            }
            if (isEmptyFolder(deviceFolder, busy)) {
                removeEmptyFolder(deviceFolder);
            }
        }
    }
}
