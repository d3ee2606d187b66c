#include "onvif/onvifdigest.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

namespace OnvifDigest {

namespace {

const QString kNonceCount = QStringLiteral("00000001");

QString md5Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString quoted(const char* name, const QString& value) {
    return QStringLiteral("%1=\"%2\"").arg(QLatin1String(name), value);
}

}  // namespace

OnvifDigestChallenge parseChallenge(const QByteArray& header) {
    OnvifDigestChallenge c;
    if (!header.startsWith("Digest")) return c;
    const QStringList parts = QString::fromLatin1(header.mid(7)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        auto value = [&](int skip) { return part.mid(skip).remove(QLatin1Char('"')); };
        if (part.startsWith(QLatin1String("realm")))
            c.realm = value(6);
        else if (part.startsWith(QLatin1String("qop")))
            c.qop = value(4);
        else if (part.startsWith(QLatin1String("nonce")))
            c.nonce = value(6);
        else if (part.startsWith(QLatin1String("opaque")))
            c.opaque = value(7);
    }
    return c;
}

QString clientNonce() {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString nonce;
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < 32; ++i) nonce += QLatin1Char(kAlphabet[rng->bounded(62)]);
    return nonce;
}

QByteArray authorization(const OnvifDigestChallenge& challenge, const QString& userName, const QString& password,
                         const QString& uri, const QString& cnonce) {
    const QString ha1 = md5Hex(userName + QLatin1Char(':') + challenge.realm + QLatin1Char(':') + password);
    const QString ha2 = md5Hex(QStringLiteral("POST:") + uri);
    const QString response = md5Hex(QStringList{ha1, challenge.nonce, kNonceCount, cnonce, challenge.qop, ha2}
                                        .join(QLatin1Char(':')));
    // The item list starts with a lone space, so the value reads "Digest  ,username=...".
    const QStringList items = {
        QStringLiteral(" "),
        quoted("username", userName),
        quoted("realm", challenge.realm),
        quoted("qop", challenge.qop),
        quoted("algorithm", QStringLiteral("MD5")),
        quoted("uri", uri),
        quoted("nonce", challenge.nonce),
        QStringLiteral("nc=%1").arg(kNonceCount),
        quoted("cnonce", cnonce),
        quoted("opaque", challenge.opaque),
        quoted("response", response),
    };
    return QStringLiteral("Digest %1").arg(items.join(QLatin1Char(','))).toUtf8();
}

}  // namespace OnvifDigest
