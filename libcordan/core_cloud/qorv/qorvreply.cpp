#include "core_cloud/qorv/qorvreply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QVariantList>

#include <cmath>
#include <limits>

namespace QorvReply {

namespace {

// Members whose values never reach the log.
const QSet<QString>& secretKeys() {
    static const QSet<QString> keys = {
        QStringLiteral("session_id"),     QStringLiteral("access_token"),  QStringLiteral("refresh_token"),
        QStringLiteral("password"),       QStringLiteral("pass"),          QStringLiteral("client_seckey"),
        QStringLiteral("client_signkey"), QStringLiteral("access_signkey"), QStringLiteral("token"),
    };
    return keys;
}

QVariant masked(const QVariant& value) {
    if (value.type() == QVariant::Map) {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), secretKeys().contains(it.key()) ? QVariant(maskedId(it.value().toString()))
                                                                 : masked(it.value()));
        return out;
    }
    if (value.type() == QVariant::List) {
        QVariantList out;
        for (const QVariant& v : value.toList()) out << masked(v);
        return out;
    }
    return value;
}

// A JSON number (QJsonValue turns every number into a double) inside the
// range of T; the fraction is dropped.
template <class T>
bool numberIn(const QVariant& value, T& out) {
    switch (static_cast<int>(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        break;
    default:
        return false;
    }
    if (value.type() == QVariant::LongLong || value.type() == QVariant::Int) {
        const qint64 v = value.toLongLong();
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
        out = static_cast<T>(v);
        return true;
    }
    const double d = std::trunc(value.toDouble());
    // Both bounds are powers of two, exact as doubles.
    const double low = static_cast<double>(std::numeric_limits<T>::min());
    if (!std::isfinite(d) || d < low || d >= -low) return false;
    out = static_cast<T>(d);
    return true;
}

}  // namespace

QVariantMap parseObject(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}

bool isNumber(const QVariant& value) {
    qint64 v = 0;
    return numberIn(value, v) || (value.type() == QVariant::Double && std::isfinite(value.toDouble()));
}

int toInt(const QVariant& value, int fallback) {
    int v = 0;
    return numberIn(value, v) ? v : fallback;
}

qint64 toInt64(const QVariant& value, qint64 fallback) {
    qint64 v = 0;
    return numberIn(value, v) ? v : fallback;
}

int resultOf(const QVariantMap& reply) {
    int v = 0;
    return numberIn(reply.value(QStringLiteral("result")), v) ? v : kUnusable;
}

QString logText(const QVariantMap& reply, const QStringList& secrets) {
    QString text = QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(masked(reply).toMap())).toJson(QJsonDocument::Compact));
    for (const QString& secret : secrets)
        if (!secret.isEmpty()) text.replace(secret, maskedId(secret));
    return text;
}

QString maskedId(const QString& id) { return id.left(4) + QStringLiteral("****"); }

}  // namespace QorvReply
