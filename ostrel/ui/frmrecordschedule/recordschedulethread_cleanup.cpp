// The recording worker's clean-up of the record trees: stray files, the
// oldest recording, and empty folders.
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStorageInfo>

#include "core_videobase/meltraclock.h"
#include "core_videobase/recordfilelayout.h"
#include "rcdscthr_log.h"
#include "recorddisks.h"
#include "recordfilelist.h"
#include "recordschedulethread.h"
#include "recordtree.h"
#include "utils/recordfolders.h"

namespace {

constexpr qint64 BytesPerMiB = 1048576;

bool holdsAny(const QString &folder, const QSet<QString> &busy)
{
    // The closing slash keeps a folder from matching a longer sibling: ".../cam1" must not claim
    // ".../cam10/a.mp4".
    const QString prefix = folder + QLatin1Char('/');
    for (const QString &path : busy) {
        if (path.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

// Counts bytes, not files, so a folder with nothing but zero-length files is empty and those files
// go with it. The check against the busy paths keeps a folder whose recording is open but has no
// bytes yet.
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

qint64 availableBytes(const QString &disk)
{
    const QStorageInfo volume(disk);
    return volume.isValid() ? volume.bytesAvailable() : 0;
}

// The disks whose free space plus their deletable recordings exceed the
// minimum.
QSet<QString> freeableDisks(const RecordFileList &files, const QSet<QString> &busy, quint32 minimumMB)
{
    // Sums what could be deleted on each disk, then adds the free space. With a minimum of 1000
    // MB, a disk with 300 MB free and 800 MB deletable reaches 1100 and is kept; with 700 MB
    // deletable it only equals the minimum and is left out.
    QMap<QString, qint64> deletable;
    for (const RecordFileList::Entry &entry : files.entries()) {
        if (entry.bytes > 0 && !busy.contains(entry.path)) {
            deletable[entry.disk] += entry.bytes;
        }
    }
    QSet<QString> worth;
    for (auto it = deletable.cbegin(); it != deletable.cend(); ++it) {
        if (availableBytes(it.key()) + it.value() > qint64(minimumMB) * BytesPerMiB) {
            worth.insert(it.key());
        }
    }
    return worth;
}

}  // namespace

RecordFileList &RecordScheduleThread::getRecordFiles(const RecordSchedule &schedule)
{
    // Built on the first request and reused for the rest of the tick, so a run of deletions does
    // not list the disks each time. The returned reference is valid until tickFiles_ is reset.
    if (!tickFiles_) {
        tickFiles_.reset(new RecordFileList(schedule.diskConfig.Disks));
    }
    return *tickFiles_;
}

void RecordScheduleThread::removeIllegalDirFiles(const RecordSchedule &schedule)
{
    getRecordFiles(schedule).removeWhere(
        [](const RecordFileList::Entry &entry) {
            // Only the text after the last dot counts, and case matters: "a.mp4" stays, while
            // "a.mp4.tmp", "a.MP4" and a name without a dot are matched.
            const int dot = entry.name.lastIndexOf(QLatin1Char('.'));
            return dot < 0 || entry.name.mid(dot + 1) != QLatin1String("mp4");
        },
        RecordFileList::filesBeingRecorded(), 0);
}

// True means that space was really gained. The override policy calls this in a loop, so each false
// result is what ends that loop.
bool RecordScheduleThread::removeOneEarliestRecordFile(const RecordSchedule &schedule)
{
    RecordFileList &files = getRecordFiles(schedule);
    if (files.isEmpty()) {
        rcdscthr::warn(QStringLiteral("not find record file"));
        return false;
    }
    const QSet<QString> busy = RecordFileList::filesBeingRecorded();
    // Only a disk that deleting its own recordings can bring above the
    // threshold is worth a deletion; otherwise every recording would go and
    // the disk would still be full (of other files).
    const QSet<QString> worth = freeableDisks(files, busy, RecordDisks::OverrideNeedsMB);
    if (worth.isEmpty()) {
        rcdscthr::warn(QStringLiteral("no record disk can be freed by deleting recordings"));
        return false;
    }
    QString disk;
    qint64 before = 0;
    const int removed = files.removeWhere(
        [&](const RecordFileList::Entry &entry) {
            // An empty file would free nothing, and a disk outside the set would stay too full
            // even without its recordings.
            if (entry.bytes <= 0 || !worth.contains(entry.disk)) {
                return false;
            }
            // Accepting an entry also notes its disk and the free space at that moment, for the
            // comparison after the deletion.
            disk = entry.disk;
            before = availableBytes(disk);
            return true;
        },
        busy, 1);
    if (removed == 0) {
        return false;
    }
    // Unlinking a file that is still open or has another hard link releases no space. Stopping
    // here keeps the caller from deleting one recording after another without gain.
    if (availableBytes(disk) <= before) {
        rcdscthr::warn(QStringLiteral("deleting a recording freed no space on ") + disk);
        return false;
    }
    return true;
}

void RecordScheduleThread::removeEmptyDir(const RecordSchedule &schedule)
{
    const QString today = RecordFileLayout::dayFolder(MeltraClock::now());
    const QSet<QString> busy = RecordFileList::filesBeingRecorded();
    const QMap<QString, bool> &disks = schedule.diskConfig.Disks;
    for (auto it = disks.cbegin(); it != disks.cend(); ++it) {
        if (!it.value() || !RecordDisks::isUsable(it.key())) {
            continue;
        }
        const QString root = QDir::cleanPath(RecordFolders::recordRoot(it.key()));
        for (const QString &deviceName : RecordTree::subFolders(root)) {
            const QString deviceFolder = root + QLatin1Char('/') + deviceName;
            for (const QString &dayName : RecordTree::subFolders(deviceFolder)) {
                const QString dayFolder = deviceFolder + QLatin1Char('/') + dayName;
                // The text comparison stands for date order, so it depends on day folder names
                // that sort by date. Today's folder and later ones are passed over in this step.
                if (dayName < today && isEmptyFolder(dayFolder, busy)) {
                    removeEmptyFolder(dayFolder);
                }
            }
            // Tested after the day folders, so a device folder whose last day has just gone can go
            // in the same pass. The test covers the whole subtree, so empty day folders still
            // inside do not keep it.
            if (isEmptyFolder(deviceFolder, busy)) {
                removeEmptyFolder(deviceFolder);
            }
        }
    }
}
