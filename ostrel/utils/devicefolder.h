#ifndef DEVICEFOLDER_H
#define DEVICEFOLDER_H

// Turns a device text (an address, a serial number, a title) into one folder
// name, and joins it below a root so that the result cannot leave the root.
//
// A valid IPv4 text is written again in its plain dotted form; a text made
// only of A-Z, a-z, 0-9, '_' and '-' stays as it is; anything else is
// percent-encoded byte by byte from UTF-8, dots and slashes included, so no
// part is ever "." or ".." or holds a separator. Refusals are logged.

#include <QString>

namespace DeviceFolder {

// The folder name of a device text; empty (refused) for an empty text or a
// name longer than a file system allows.
QString part(const QString &text);

// root + "/" + part(text) with "." and ".." resolved, into *out; false (out
// untouched, logged) when the text is refused or the result would not lie
// directly below the root.
bool join(const QString &root, const QString &text, QString *out);

}  // namespace DeviceFolder

#endif  // DEVICEFOLDER_H
