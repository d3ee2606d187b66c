#ifndef RECORDFILELIST_H
#define RECORDFILELIST_H

// The files of the record roots of the enabled disks, ordered by file name
// (recordings are named by their start time, so the first is the oldest);
// files of one name keep the order they were found in. Entries deleted
// through the list leave it, so one walk serves a whole tick.

#include <QMap>
#include <QSet>
#include <QString>

#include <vector>

class RecordFileList
{
public:
    struct Entry {
        QString name;
        QString path;
        QString disk;  // the key of Disks whose tree holds it
        qint64 bytes = 0;
    };

    // Walks "<disk>/Ostrel_Record" of every enabled disk that is a valid
    // volume now, in key order: the folder of an unmounted volume lies on
    // another file system, which is not the user's choice.
    explicit RecordFileList(const QMap<QString, bool> &disks);

    bool isEmpty() const { return entries_.empty(); }
    const std::vector<Entry> &entries() const { return entries_; }

    // Deletes, in name order, every file for which `pick` is true and that
    // is not in `busy`; deleted files are logged and leave the list. The
    // number deleted. `limit` ends it after that many (0: no limit).
    template <typename Pick>
    int removeWhere(Pick pick, const QSet<QString> &busy, int limit);

    // Absolute paths of the files the live threads are writing now.
    static QSet<QString> filesBeingRecorded();

private:
    bool removeEntry(const Entry &entry);

    std::vector<Entry> entries_;
};

template <typename Pick>
int RecordFileList::removeWhere(Pick pick, const QSet<QString> &busy, int limit)
{
    int removed = 0;
    auto keep = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        const bool reached = limit > 0 && removed >= limit;
        if (!reached && pick(*it) && !busy.contains(it->path)) {
            if (removeEntry(*it)) {
                ++removed;
            }
            continue;  // deleted, or vanished or refused: not worth a second try this tick
        }
        if (keep != it) {
            *keep = std::move(*it);
        }
        ++keep;
    }
    entries_.erase(keep, entries_.end());
    return removed;
}

#endif  // RECORDFILELIST_H
