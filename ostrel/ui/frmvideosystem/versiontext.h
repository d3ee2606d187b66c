#ifndef VERSIONTEXT_H
#define VERSIONTEXT_H

// Version texts "V" and four dot-separated numbers, read the way the pattern
// "V%d.%d.%d.%d" reads them after upper-casing: a missing "V", a place
// without digits or the end of the text ends the read and the rest stays 0.
// A text that ends before its first number ("", "V") cannot be read, and
// neither can a number beyond int (where the pattern is undefined).

#include <QString>

#include <array>

using VersionNumbers = std::array<int, 4>;

// False when the text cannot be read (the numbers are then all 0).
bool readVersionText(const QString &text, VersionNumbers &numbers);

// Negative, 0 or positive as a is older than, equal to or newer than b; the
// first unequal place decides.
int compareVersions(const VersionNumbers &a, const VersionNumbers &b);

#endif  // VERSIONTEXT_H
