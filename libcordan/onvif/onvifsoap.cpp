#include "onvif/onvifsoap.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QUuid>

#include "onvif/onvifnamespaces.h"

namespace OnvifSoap {

namespace {

constexpr int kNonceBytes = 16;
const QString kCrLf = QStringLiteral("\r\n");

QByteArray randomBytes(int count) {
    QByteArray bytes(count, '\0');
    QRandomGenerator* rng = QRandomGenerator::system();
    for (char& b : bytes) b = static_cast<char>(rng->bounded(256));
    return bytes;
}

}  // namespace

QByteArray readTemplate(const QString& name) {
    QFile file(QStringLiteral(":/onvifsend/%1.xml").arg(name));
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll() + "\r\n";
}

QString xmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// One pass over `text`: "%n" takes raw[n - 1] as it stands for the first
// raw.size() numbers and the escaped argument after them. Values are never
// scanned again, so a "%2" inside a value stays text.
QString fill(const QString& text, const QStringList& raw, const QStringList& escaped) {
    QString out;
    out.reserve(text.size() + 64);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int n = (c == QLatin1Char('%') && i + 1 < text.size()) ? text.at(i + 1).digitValue() : -1;
        if (n >= 1 && n <= raw.size()) {
            out += raw.at(n - 1);
        } else if (n > raw.size() && n - raw.size() - 1 < escaped.size()) {
            out += xmlEscape(escaped.at(n - raw.size() - 1));
        } else {
            out += c;
            continue;
        }
        ++i;
    }
    return out;
}

}  // namespace

QByteArray fillTemplate(const QString& name, const QString& header, const QStringList& args) {
    const QString text = QString::fromUtf8(readTemplate(name));
    if (text.isEmpty()) return QByteArray();
    return fill(text, {header}, args).toUtf8();
}

QString fillValues(const QString& text, const QStringList& args) { return fill(text, {}, args); }

QByteArray securedRequest(const QString& name, const QString& userName, const QString& password,
                          const QStringList& args) {
    return fillTemplate(name, securityHeader(usernameToken(userName, password)), args);
}

QString newMessageId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QByteArray passwordDigest(const QByteArray& nonce, const QByteArray& created, const QString& password) {
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(nonce);
    sha1.addData(created);
    sha1.addData(password.toLatin1());
    return sha1.result().toBase64();
}

QString usernameToken(const QString& userName, const QString& password) {
    const QByteArray created =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")).toLatin1();
    return usernameToken(userName, password, randomBytes(kNonceBytes), created);
}

QString usernameToken(const QString& userName, const QString& password, const QByteArray& nonce,
                      const QByteArray& created) {
    const QString lead = kCrLf + QStringLiteral("        ");
    QString token;
    token += lead + QStringLiteral("<Username>%1</Username>").arg(xmlEscape(userName));
    token += lead + QStringLiteral("<Password Type=\"%1\">%2</Password>")
                        .arg(QLatin1String(OnvifNs::kPasswordDigest),
                             QString::fromLatin1(passwordDigest(nonce, created, password)));
    token += lead + QStringLiteral("<Nonce EncodingType=\"%1\">%2</Nonce>")
                        .arg(QLatin1String(OnvifNs::kBase64Binary), QString::fromLatin1(nonce.toBase64()));
    token += lead + QStringLiteral("<Created xmlns=\"%1\">%2</Created>")
                        .arg(QLatin1String(OnvifNs::kSecurityUtility), QString::fromLatin1(created));
    token += kCrLf + QStringLiteral("      ");
    return token;
}

QString securityHeader(const QString& token) {
    const QStringList lines = {
        QStringLiteral("  <s:Header>"),
        QStringLiteral("    <Security s:mustUnderstand=\"1\" xmlns=\"%1\">").arg(QLatin1String(OnvifNs::kSecext)),
        QStringLiteral("      <UsernameToken>") + token + QStringLiteral("</UsernameToken>"),
        QStringLiteral("    </Security>"),
        QStringLiteral("  </s:Header>"),
    };
    return lines.join(kCrLf);
}

QString soapEnvelope(const QString& header, const QString& body, bool elementOnly) {
    QStringList lines = {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
        QStringLiteral("<s:Envelope xmlns:s=\"%1\" xmlns:trt=\"%2\">")
            .arg(QLatin1String(OnvifNs::kSoapEnvelope), QLatin1String(OnvifNs::kMedia)),
        header,
        QStringLiteral("  <s:Body xmlns:xsi=\"%1\" xmlns:xsd=\"%2\">")
            .arg(QLatin1String(OnvifNs::kXmlSchemaInstance), QLatin1String(OnvifNs::kXmlSchema)),
    };
    if (elementOnly)
        lines << QStringLiteral("    <%1 xmlns=\"%2\"/>").arg(body, QLatin1String(OnvifNs::kDevice));
    else
        lines << body;
    lines << QStringLiteral("  </s:Body>") << QStringLiteral("</s:Envelope>");
    return lines.join(kCrLf);
}

}  // namespace OnvifSoap
