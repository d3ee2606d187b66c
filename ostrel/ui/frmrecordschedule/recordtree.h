#ifndef RECORDTREE_H
#define RECORDTREE_H

// Walks of a record tree that stay inside it: no symbolic link is followed,
// no other file system is entered, and only regular files are listed, sized
// or deleted. Entries that vanish during a walk are passed over; folders
// that cannot be read are passed over with a log line.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace RecordTree {

// Every regular file below `root` (recursively), in no particular order.
// Nothing when root is not a real folder.
void listFiles(const QString &root, QStringList *files);

struct Usage {
    quint64 bytes = 0;    // total size of the regular files
    bool holdsOther = false;  // a link, a device, another file system, an unreadable folder
};

Usage usageOf(const QString &folder);

// Names of the real folders directly below `folder`, in name order.
QStringList subFolders(const QString &folder);

// Deletes a regular file; a link or anything else at that path stays.
bool removeFile(const QString &path);

// Deletes the folder with its content when nothing but folders and regular
// files on one file system lie below it; false otherwise (nothing deleted then).
bool removeFolder(const QString &folder);

}  // namespace RecordTree

#endif  // RECORDTREE_H
