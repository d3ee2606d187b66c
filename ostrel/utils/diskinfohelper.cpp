#include "diskinfohelper.h"

#include <QStorageInfo>

#include "mountpoint.h"

#include <atomic>
#include <limits>
#include <mutex>

namespace {

constexpr qint64 BytesPerMiB = 1048576;

quint32 toMiB(qint64 bytes)
{
    if (bytes <= 0) {
        return 0;
    }
    const qint64 mib = bytes / BytesPerMiB;
    return mib > qint64(std::numeric_limits<quint32>::max()) ? std::numeric_limits<quint32>::max() : quint32(mib);
}

}  // namespace

DiskInfoHelper *DiskInfoHelper::Instance()
{
    static std::atomic<DiskInfoHelper *> instance{nullptr};
    static std::mutex creation;
    DiskInfoHelper *current = instance.load(std::memory_order_acquire);
    if (current == nullptr) {
        std::lock_guard<std::mutex> guard(creation);
        current = instance.load(std::memory_order_relaxed);
        if (current == nullptr) {
            current = new DiskInfoHelper;
            instance.store(current, std::memory_order_release);
        }
    }
    return current;
}

void DiskInfoHelper::refreshDisks()
{
    disks_.clear();
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &volume : volumes) {
        if (volume.bytesTotal() > 0) {
            disks_.append(DiskInfo{volume.rootPath(), toMiB(volume.bytesAvailable())});
        }
    }
}

QStringList DiskInfoHelper::getDiskNames() const
{
    QStringList names;
    for (const DiskInfo &disk : disks_) {
        names.append(disk.rootPath);
    }
    return names;
}

quint32 DiskInfoHelper::getFreeSpaceMB(const QString &rootPath) const
{
    if (rootPath.isEmpty()) {
        return 0;
    }
    const QStorageInfo volume(rootPath);
    return volume.isValid() ? toMiB(volume.bytesAvailable()) : 0;
}

bool DiskInfoHelper::isDiskValid(const QString &rootPath) const
{
    if (rootPath.isEmpty() || !QStorageInfo(rootPath).isValid()) {
        return false;
    }
#ifdef Q_OS_LINUX
    // The folder of a volume that is not mounted belongs to the file system
    // below it; recording there would fill a disk nobody chose.
    return MountPoint::isMountPoint(rootPath);
#else
    return true;
#endif
}
