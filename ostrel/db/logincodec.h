#ifndef LOGINCODEC_H
#define LOGINCODEC_H

// The JSON columns of the login database, by the rules of jsoncolumn.h. A
// decoder starts from the record's defaults: a text that does not parse
// leaves the whole part at them.

#include <QString>

#include "loginrecords.h"

namespace logincodec {

// {"RemembAutoLogin":<bool>}; false when printing failed.
bool encode(const LoginOthers &others, QString &out);
LoginOthers decodeOthers(const QString &text);

}  // namespace logincodec

#endif  // LOGINCODEC_H
