#include "recorddisks.h"

#include <QDir>

#include "utils/diskinfohelper.h"

namespace RecordDisks {

bool isUsable(const QString &disk)
{
    return !disk.isEmpty() && QDir::isAbsolutePath(disk) && DiskInfoHelper::Instance()->isDiskValid(disk);
}

bool currentDisk(const RecordDiskConfig &config, QString *disk)
{
    if (isUsable(config.CurDisk)) {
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
    const int start = keys.indexOf(current);
    if (start < 0) {
        return Search::NotListed;
    }
    for (int step = 0; step < keys.size(); ++step) {
        const QString &key = keys.at((start + step) % keys.size());
        if (disks.value(key) && QDir::isAbsolutePath(key) &&
            DiskInfoHelper::Instance()->getFreeSpaceMB(key) > minimumMB) {
            *found = key;
            return Search::Found;
        }
    }
    return Search::NotFound;
}

}  // namespace RecordDisks
