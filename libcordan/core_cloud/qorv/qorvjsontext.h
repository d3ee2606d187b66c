#pragma once
// Edits of a JSON text that keep every other byte as it came. Qt's JSON
// classes hold numbers as doubles, so writing a parsed message out again
// would change 64-bit integers such as an IoT command's "callid".
#include <QByteArray>
#include <QVariantMap>

#include "core_base/cordan_global.h"

namespace QorvJsonText {

// `object` (a valid JSON object text) with every top-level member `key` set
// to `valueJson` (a JSON value text), or the member added at the front when
// there is none. An empty array when `object` is not a JSON object.
CORDAN_EXPORT QByteArray withTopLevelMember(const QByteArray& object, const QByteArray& key,
                                            const QByteArray& valueJson);

// A text as a JSON string value, quoted and escaped.
CORDAN_EXPORT QByteArray jsonString(const QString& text);

// Compact JSON of a request map, keys in sorted order as QJsonDocument
// writes them, but with integers of every width written exactly (a
// yyyyMMddhhmmsszzz time does not survive a double).
CORDAN_EXPORT QByteArray compact(const QVariantMap& map);

}  // namespace QorvJsonText
