#include "devicefolder.h"

#include <QAbstractSocket>
#include <QDir>
#include <QHostAddress>

#include "tarvlog/logger.h"

namespace {

// The longest name most local file systems accept for one folder.
constexpr int MaxPartLength = 255;

void refuse(const QString &why, const QString &text)
{
    LOG_CWARNING("main").noquote() << "(devfld)" << why << text.toUtf8().toPercentEncoding();
}

bool isPlainChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isPlain(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (!isPlainChar(c)) {
            return false;
        }
    }
    return true;
}

QString ipv4Form(const QString &text)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        return QString();
    }
    return address.toString();
}

QString encoded(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (isPlainChar(c)) {
            out.append(QLatin1Char(c));
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[byte >> 4]));
            out.append(QLatin1Char(hex[byte & 0x0f]));
        }
    }
    return out;
}

}  // namespace

namespace DeviceFolder {

QString part(const QString &text)
{
    if (text.isEmpty()) {
        return QString();
    }
    const QByteArray bytes = text.toUtf8();
    QString name = ipv4Form(text);
    if (name.isEmpty()) {
        name = isPlain(bytes) ? text : encoded(bytes);
    }
    return name.size() > MaxPartLength ? QString() : name;
}

bool join(const QString &root, const QString &text, QString *out)
{
    const QString name = part(text);
    if (name.isEmpty()) {
        refuse(QStringLiteral("device folder refused for"), text);
        return false;
    }
    const QString base = QDir::cleanPath(root);
    if (root.isEmpty() || base.isEmpty()) {
        refuse(QStringLiteral("device folder without root for"), text);
        return false;
    }
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    const QString joined = QDir::cleanPath(prefix + name);
    if (!joined.startsWith(prefix) || joined.size() == prefix.size() || joined.indexOf(QLatin1Char('/'), prefix.size()) >= 0) {
        refuse(QStringLiteral("device folder leaves its root for"), text);
        return false;
    }
    *out = joined;
    return true;
}

}  // namespace DeviceFolder
