#ifndef RECORDDISKS_H
#define RECORDDISKS_H

// The choice of the record disk among the configured ones, from the volumes'
// state at the moment of asking (DiskInfoHelper).

#include <QMap>
#include <QString>

#include "db/configrecords.h"

namespace RecordDisks {

// Free space under which the current disk needs the when-full policy, and
// what another disk needs to take over under each policy (MiB).
constexpr quint32 LowWaterMB = 3072;
constexpr quint32 OverrideNeedsMB = 5120;
constexpr quint32 StopNeedsMB = 3072;

// CurDisk when it is an enabled entry of Disks and a valid volume now, else
// the first enabled and valid
// entry of Disks in key order; false when there is none. Empty and relative
// names are never valid.
bool currentDisk(const RecordDiskConfig &config, QString *disk);

enum class Search { Found, NotFound };

// From `current` itself to the last entry, then from the first up to the one
// before it: the first enabled, valid entry with more than `minimumMB` free.
// A current disk that is not listed (removed from the list, or a stale
// record) starts the search at the first entry, so a listed disk with room
// is always found before anything is deleted to make room.
Search findWithRoom(const QMap<QString, bool> &disks, const QString &current, quint32 minimumMB, QString *found);

bool isUsable(const QString &disk);

}  // namespace RecordDisks

#endif  // RECORDDISKS_H
