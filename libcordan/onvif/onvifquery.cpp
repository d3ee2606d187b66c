#include "onvif/onvifquery.h"

#include <algorithm>

#include <QFile>
#include <QHostAddress>
#include <QPair>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include "onvif/onvifnamespaces.h"

namespace {

using Attributes = QList<QPair<QString, QString>>;

// Streaming pass before the document is built: refuses a document type
// declaration (entity expansion) and nesting beyond the limit, and keeps the
// root element's attributes in document order for the prefix bindings.
bool prePass(const QByteArray& bytes, Attributes& rootAttributes) {
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    bool rootSeen = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return false;
        case QXmlStreamReader::StartElement:
            if (++depth > OnvifQuery::kMaxDepth) return false;
            if (!rootSeen) {
                rootSeen = true;
                for (const QXmlStreamAttribute& a : reader.attributes())
                    rootAttributes.append({a.qualifiedName().toString(), a.value().toString()});
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !reader.hasError() && rootSeen;
}

// Key of a root attribute: the part after the colon of "xmlns:tt", else the whole name.
QString bindingKey(const QString& attributeName) {
    const QStringList parts = attributeName.split(':', Qt::SkipEmptyParts);
    return parts.size() == 2 ? parts.at(1) : attributeName;
}

// The key bound to `uri`; of two keys of one namespace the first in the
// root element wins.
QString prefixOf(const Attributes& bindings, const char* uri) {
    const QString wanted = QString::fromLatin1(uri);
    for (const auto& b : bindings)
        if (b.second == wanted) return b.first;
    return QString();
}

// First dotted IPv4 address in `text`; empty when the first candidate is not one.
QString firstIpv4(const QString& text) {
    static const QRegularExpression re(QStringLiteral("(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return QString();
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toInt() > 255) return QString();
    return m.captured(0);
}

}  // namespace

OnvifQuery::OnvifQuery(QObject* parent) : QObject(parent) {}

bool OnvifQuery::setData(const QByteArray& data, const QString& fileName) {
    QByteArray bytes;
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) return false;
        bytes = file.read(kMaxBytes + 1);
        if (bytes.isEmpty()) return false;
    } else {
        bytes = data;
    }
    if (bytes.size() > kMaxBytes) return false;
    bytes.replace("%20", " ");

    Attributes rootAttributes;
    if (!prePass(bytes, rootAttributes)) return false;
    QDomDocument doc;
    if (!doc.setContent(bytes, false)) return false;

    Attributes bindings;  // key -> value, in the order keys first appear
    for (const auto& a : rootAttributes) {
        const QString key = bindingKey(a.first);
        auto it = std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) { return b.first == key; });
        if (it != bindings.end())
            it->second = a.second;
        else
            bindings.append({key, a.second});
    }
    discoveryPrefix_ = prefixOf(bindings, OnvifNs::kDiscovery);
    schemaPrefix_ = prefixOf(bindings, OnvifNs::kSchema);
    addressingPrefix_ = prefixOf(bindings, OnvifNs::kAddressing2005);
    notificationPrefix_ = prefixOf(bindings, OnvifNs::kNotification);
    devicePrefix_ = prefixOf(bindings, OnvifNs::kDevice);
    mediaPrefix_ = prefixOf(bindings, OnvifNs::kMedia);
    eventsPrefix_ = prefixOf(bindings, OnvifNs::kEvents);
    ptzPrefix_ = prefixOf(bindings, OnvifNs::kPtz);
    probeAddressingPrefix_ = prefixOf(bindings, OnvifNs::kAddressing2004);
    data_ = bytes;
    doc_ = doc;
    return true;
}

QDomNodeList OnvifQuery::elements(const QString& prefix, const QString& name) const {
    return doc_.elementsByTagName(prefix + QLatin1Char(':') + name);
}

QDomElement OnvifQuery::firstElement(const QString& prefix, const QString& name) const {
    return elements(prefix, name).at(0).toElement();
}

QDomElement OnvifQuery::firstChild(const QDomElement& element, const QString& prefix, const QString& name) const {
    return element.elementsByTagName(prefix + QLatin1Char(':') + name).at(0).toElement();
}

QString OnvifQuery::elementText(const QString& name, const QString& prefix) const {
    return firstElement(prefix, name).text();
}

QString OnvifQuery::childText(const QDomElement& element, const QString& name) const {
    return firstChild(element, schemaPrefix_, name).text();
}

QString OnvifQuery::valueByTag(const QString& key) const {
    const QByteArray open = "<" + key.toUtf8() + ">";
    const QByteArray close = "</" + key.toUtf8() + ">";
    const int start = data_.indexOf(open);
    const int end = data_.indexOf(close);
    if (start < 0 || end < 0) return QStringLiteral("-1");
    const int from = start + open.size();
    if (end - from < 1) return QStringLiteral("-1");
    return QString::fromUtf8(data_.mid(from, end - from));
}

QString OnvifQuery::valueByName(const QString& key) const {
    const QByteArray k = key.toUtf8();
    if (k.isEmpty()) return QStringLiteral("-1");
    const int first = data_.indexOf(k);
    const int last = data_.lastIndexOf(k);
    if (first < 0 || first == last) return QStringLiteral("-1");
    const int from = first + k.size() + 1;
    if (from >= last) return QStringLiteral("-1");
    QByteArray value = data_.mid(from, last - from);
    const int cut = value.indexOf("</");
    if (cut >= 0) value.truncate(cut);
    return QString::fromUtf8(value);
}

void OnvifQuery::fixOnvifPath(QString& addr) {
    if (addr.isEmpty() || addr.contains(QLatin1String("/onvif/"))) return;
    QStringList parts = addr.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() < 3) return;
    parts.insert(3, QStringLiteral("onvif"));
    addr = parts.join(QLatin1Char('/'));
}

void OnvifQuery::parseProbeMatch(OnvifDeviceInfo& info, const QString& address) const {
    const QDomNodeList xaddrs = elements(discoveryPrefix_, QStringLiteral("XAddrs"));
    if (xaddrs.size() == 1) {
        const QStringList parts = xaddrs.at(0).toElement().text().split(QLatin1Char(' '), Qt::KeepEmptyParts);
        QString chosen;
        if (address.isEmpty()) {
            chosen = parts.first();
        } else {
            // Only an entry naming the sender itself: another host in a
            // datagram would send the client's account elsewhere.
            for (const QString& part : parts) {
                if (part.contains(QLatin1String("http://[")) || !part.contains(address)) continue;
                if (QUrl(part).host() == address) {
                    chosen = part;
                    break;
                }
            }
        }
        const QString ip = firstIpv4(chosen);
        if (ip.isEmpty()) return;
        info.onvifAddr = chosen;
        info.ip = ip;
    }

    const QDomNodeList scopes = elements(discoveryPrefix_, QStringLiteral("Scopes"));
    if (scopes.isEmpty()) return;
    for (const QString& scope : scopes.at(0).toElement().text().split(QLatin1Char(' '), Qt::KeepEmptyParts)) {
        const QStringList parts = scope.split(QLatin1Char('/'), Qt::KeepEmptyParts);
        if (parts.contains(QLatin1String("name")))
            info.name = parts.last();
        else if (parts.contains(QLatin1String("location")))
            info.location = parts.last();
        else if (parts.contains(QLatin1String("hardware")))
            info.hardware = parts.last();
    }
}

QString OnvifQuery::parseRelatesTo() const {
    return elementText(QStringLiteral("RelatesTo"), probeAddressingPrefix_).trimmed();
}
