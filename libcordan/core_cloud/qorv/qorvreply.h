#pragma once
// Reading the replies of the agent and the cloud service ({"result", "body",
// ...}) and writing them into the log without their secrets.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "core_base/cordan_global.h"

namespace QorvReply {

// A reply that is not a JSON object or has no numeric "result".
inline constexpr int kUnusable = -98;

// The top-level object of a JSON text; empty when the text is no object.
CORDAN_EXPORT QVariantMap parseObject(const QByteArray& json);

// A JSON number as an int: numbers in the int range, fraction dropped
// (0.0 is 0); anything else gives `fallback`.
CORDAN_EXPORT int toInt(const QVariant& value, int fallback = 0);
// The same over the 64-bit range.
CORDAN_EXPORT qint64 toInt64(const QVariant& value, qint64 fallback = 0);
CORDAN_EXPORT bool isNumber(const QVariant& value);

// "result" of a reply, or kUnusable when it has none that is a number.
CORDAN_EXPORT int resultOf(const QVariantMap& reply);

// Compact JSON of a reply with ids, tokens, passwords and keys masked, and
// every occurrence of the texts in `secrets` (an agent's error text may
// quote the session id) as well.
CORDAN_EXPORT QString logText(const QVariantMap& reply, const QStringList& secrets = {});
// An id or token for the log: its first four characters, then "****".
CORDAN_EXPORT QString maskedId(const QString& id);

}  // namespace QorvReply
