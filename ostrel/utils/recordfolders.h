#ifndef RECORDFOLDERS_H
#define RECORDFOLDERS_H

// Where scheduled recordings live: "<disk>/Ostrel_Record" on every record
// disk, and one folder per device below it.

#include <QString>

namespace RecordFolders {

// The record root of a disk root; a separator is put between them unless
// the disk root already ends with one ("D:/", "/").
QString recordRoot(const QString &disk);

// "<record root>/<device folder>" into *out; false (logged) when the device
// text is refused (devicefolder.h).
bool deviceFolder(const QString &disk, const QString &deviceText, QString *out);

}  // namespace RecordFolders

#endif  // RECORDFOLDERS_H
