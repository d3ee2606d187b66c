#include "core_cloud/qorv/qorvjsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace QorvJsonText {

namespace {

// A scanner over a text already known to be valid JSON.
struct Scanner {
    const QByteArray& text;
    int pos = 0;

    bool atEnd() const { return pos >= text.size(); }
    char peek() const { return atEnd() ? '\0' : text.at(pos); }
    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos;
    }
    // At an opening quote: past the closing one.
    void skipString() {
        ++pos;
        while (!atEnd()) {
            const char c = text.at(pos++);
            if (c == '\\') ++pos;
            else if (c == '"') return;
        }
    }
    // Past one value of any kind.
    void skipValue() {
        skipSpace();
        const char c = peek();
        if (c == '"') {
            skipString();
            return;
        }
        if (c == '{' || c == '[') {
            int depth = 0;
            while (!atEnd()) {
                const char d = peek();
                if (d == '"') {
                    skipString();
                    continue;
                }
                ++pos;
                if (d == '{' || d == '[') ++depth;
                else if ((d == '}' || d == ']') && --depth == 0) return;
            }
            return;
        }
        while (!atEnd() && peek() != ',' && peek() != '}' && peek() != ']' && peek() != ' ' && peek() != '\t' &&
               peek() != '\n' && peek() != '\r')
            ++pos;
    }
};

// The decoded text of a quoted key.
QString keyText(const QByteArray& quoted) {
    if (!quoted.contains('\\')) return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    const QJsonDocument doc = QJsonDocument::fromJson("[" + quoted + "]");
    return doc.array().at(0).toString();
}

}  // namespace

QByteArray jsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray withTopLevelMember(const QByteArray& object, const QByteArray& key, const QByteArray& valueJson) {
    if (!QJsonDocument::fromJson(object).isObject()) return {};
    const QString wanted = QString::fromUtf8(key);
    Scanner s{object};
    s.skipSpace();
    const int open = s.pos;  // the '{'
    ++s.pos;
    QByteArray out;
    int copied = 0;
    bool found = false;
    for (;;) {
        s.skipSpace();
        if (s.peek() != '"') break;  // '}' of an empty object
        const int keyStart = s.pos;
        s.skipString();
        const QString name = keyText(object.mid(keyStart, s.pos - keyStart));
        s.skipSpace();
        ++s.pos;  // ':'
        s.skipSpace();
        const int valueStart = s.pos;
        s.skipValue();
        if (name == wanted) {
            out += object.mid(copied, valueStart - copied);
            out += valueJson;
            copied = s.pos;
            found = true;
        }
        s.skipSpace();
        if (s.peek() != ',') break;
        ++s.pos;
    }
    out += object.mid(copied);
    if (found) return out;
    // Not there: add it first, so nothing after it moves.
    QByteArray member = jsonString(wanted) + ':' + valueJson;
    Scanner rest{object, open + 1};
    rest.skipSpace();
    if (rest.peek() != '}') member += ',';
    return object.left(open + 1) + member + object.mid(open + 1);
}

namespace {

void writeValue(const QVariant& value, QByteArray& out);

void writeMap(const QVariantMap& map, QByteArray& out) {
    out += '{';
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {  // QMap: sorted keys
        if (!first) out += ',';
        first = false;
        out += jsonString(it.key());
        out += ':';
        writeValue(it.value(), out);
    }
    out += '}';
}

void writeValue(const QVariant& value, QByteArray& out) {
    switch (static_cast<int>(value.type())) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::LongLong:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        out += QByteArray::number(value.toULongLong());
        return;
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QMetaType::QVariantMap:
        writeMap(value.toMap(), out);
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        out += '[';
        bool first = true;
        for (const QVariant& entry : value.toList()) {
            if (!first) out += ',';
            first = false;
            writeValue(entry, out);
        }
        out += ']';
        return;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        out += jsonString(value.toString());
        return;
    case QMetaType::UnknownType:
        out += "null";
        return;
    default: {
        // Doubles and the rest: as Qt writes them, one element of an array.
        const QByteArray array = QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
        out += array.mid(1, array.size() - 2);
        return;
    }
    }
}

}  // namespace

QByteArray compact(const QVariantMap& map) {
    QByteArray out;
    writeMap(map, out);
    return out;
}

}  // namespace QorvJsonText
