#ifndef DISKINFOHELPER_H
#define DISKINFOHELPER_H

// The local volumes the client may record to, and the free space of any
// volume root measured at the moment it is asked. Free space is counted in
// MiB (1048576 bytes) of the space available to this user.
//
// Threads: Instance, getFreeSpaceMB and isDiskValid may be called from any
// thread at once; refreshDisks and getDiskNames only from the GUI thread.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

struct DiskInfo {
    QString rootPath;
    quint32 freeSpaceMB = 0;
};

class DiskInfoHelper : public QObject
{
    Q_OBJECT

public:
    static DiskInfoHelper *Instance();

    // Rebuilds the list from the mounted volumes that have a size.
    void refreshDisks();
    // Root paths of the list as of the last refresh; empty before one.
    QStringList getDiskNames() const;
    // Free MiB of the volume holding the path, now; 0 for no valid volume.
    quint32 getFreeSpaceMB(const QString &rootPath) const;
    bool isDiskValid(const QString &rootPath) const;

private:
    DiskInfoHelper() = default;

    QList<DiskInfo> disks_;
};

#endif  // DISKINFOHELPER_H
