#ifndef MOUNTPOINT_H
#define MOUNTPOINT_H

// Whether a folder is itself where a file system is mounted, rather than a
// folder of the file system below it (the folder of a volume that is not
// mounted now).

#include <QString>

namespace MountPoint {

// True for an existing folder whose device differs from its parent's, for
// "/", and for a folder /proc/self/mountinfo lists (a mount of the same
// device, such as a bind mount). Links are resolved first.
bool isMountPoint(const QString &folder);

// The mount points of a mountinfo text, unescaped (field 5 of each line).
QStringList mountPointsOf(const QByteArray &mountinfo);

}  // namespace MountPoint

#endif  // MOUNTPOINT_H
