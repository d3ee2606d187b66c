/*
 * Collects the recordings of the usable disks into one list sorted by name, so that removeWhere
 * can delete the oldest first across disks, and reports which files are being written so that it
 * can pass them over.
 */
#include "recordfilelist.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "rcdscthr_log.h"
#include "recorddisks.h"
#include "recordtree.h"
#include "utils/recordfolders.h"

RecordFileList::RecordFileList(const QMap<QString, bool> &disks)
{
    for (auto it = disks.cbegin(); it != disks.cend(); ++it) {
        if (!it.value() || !RecordDisks::isUsable(it.key())) {
            continue;
        }
        QStringList files;
        // Cleaned here and in filesBeingRecorded, because removeWhere compares the two paths as
        // plain strings.
        RecordTree::listFiles(QDir::cleanPath(RecordFolders::recordRoot(it.key())), &files);
        for (const QString &path : files) {
            entries_.push_back(
                Entry{path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), path, it.key(), QFileInfo(path).size()});
        }
    }
    // Sorts across disks, so an older file on the second disk comes before a newer one on the
    // first.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry &a, const Entry &b) { return a.name < b.name; });
}

bool RecordFileList::removeEntry(const Entry &entry)
{
    // On failure nothing is logged or counted, though removeWhere still drops the entry from the
    // list.
    if (!RecordTree::removeFile(entry.path)) {
        return false;
    }
    rcdscthr::info(QStringLiteral("remove ") + entry.path);
    return true;
}

QSet<QString> RecordFileList::filesBeingRecorded()
{
    QSet<QString> busy;
    const QList<PtrDevLiveThrSet> sets = DevLiveThrSetManager::Instance()->getDevLiveThrs();
    for (const PtrDevLiveThrSet &set : sets) {
        for (const auto &thread : set->getChannelThreads()) {
            if (thread.isNull()) {
                continue;
            }
            // One thread can have a file open for each record type; an empty name means none for
            // that type.
            for (int type = 0; type < AbstractVideoThread::RECORD_TYPE_MAX; ++type) {
                const QString name = thread->getFileName(type);
                if (!name.isEmpty()) {
                    busy.insert(QDir::cleanPath(QFileInfo(name).absoluteFilePath()));
                }
            }
        }
    }
    return busy;
}
