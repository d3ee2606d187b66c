#ifndef PRESK_UPDATEFILE_H
#define PRESK_UPDATEFILE_H

// Where a package is downloaded and how it is checked: the per-user folder
// <cache>/Update (0700, this user's only, like the firmware cache), one
// exclusive 0600 file per version, its SHA-256 compared in constant time.

#include <QByteArray>
#include <QString>

namespace presk {

// <per-user cache folder>/Update, made and checked; empty with the reason.
QString readyUpdateFolder(QString &error);

// SHA-256 of the file; empty when it cannot be read.
QByteArray sha256OfFile(const QString &path);

// Equal digests, compared in time that does not depend on where they differ.
bool sameDigest(const QByteArray &a, const QByteArray &b);

}  // namespace presk

#endif  // PRESK_UPDATEFILE_H
