#include "recorddisks.h"

#include <QDir>

#include <algorithm>

#include "utils/diskinfohelper.h"

namespace RecordDisks {

bool isUsable(const QString &disk)
{
    return !disk.isEmpty() && QDir::isAbsolutePath(disk) && DiskInfoHelper::Instance()->isDiskValid(disk);
}

bool currentDisk(const RecordDiskConfig &config, QString *disk)
{
    // A current disk the user removed from the list or disabled is not
    // recorded to any more.
    if (config.Disks.value(config.CurDisk) && isUsable(config.CurDisk)) {
        *disk = config.CurDisk;
        return true;
    }
    for (auto it = config.Disks.cbegin(); it != config.Disks.cend(); ++it) {
        if (it.value() && isUsable(it.key())) {
            *disk = it.key();
            return true;
        }
    }
    return false;
}

Search findWithRoom(const QMap<QString, bool> &disks, const QString &current, quint32 minimumMB, QString *found)
{
    const QList<QString> keys = disks.keys();
    const int start = std::max(0, keys.indexOf(current));
    for (int step = 0; step < keys.size(); ++step) {
        const QString &key = keys.at((start + step) % keys.size());
        // An unmounted volume's folder would report the free space of the
        // file system below it.
        if (disks.value(key) && isUsable(key) && DiskInfoHelper::Instance()->getFreeSpaceMB(key) > minimumMB) {
            *found = key;
            return Search::Found;
        }
    }
    return Search::NotFound;
}

}  // namespace RecordDisks
