#ifndef USERFILES_H
#define USERFILES_H

// File names made from a user name. A name is any text, so a name that holds
// "/", "\", "%" or a control character, or that begins with ".", is
// percent-encoded whole (dots included); other names stay as they are. "%"
// triggers the encoding too, so an encoded name never equals a plain one.

#include <QString>

namespace userfiles {

QString encodedName(const QString &userName);

// <configDir>/<prefix><encoded name>.db; empty when the result would not lie
// directly in configDir.
QString dbPath(const QString &configDir, const QString &prefix, const QString &userName);

}  // namespace userfiles

#endif  // USERFILES_H
