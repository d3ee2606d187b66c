#include "core_base/rtspuserinfo.h"

#include <QUrl>

namespace RtspUserInfo {

namespace {

const QString kScheme = QStringLiteral("rtsp://");

QString decodePart(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

}  // namespace

QString encodePart(const QString& text) {
    // Only the unreserved set stays: encoding the sub-delims too is always
    // valid user information and keeps the rule the LAN devices shipped with.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString encode(const QString& user, const QString& password) {
    return encodePart(user) + QLatin1Char(':') + encodePart(password);
}

bool isUsableUser(const QString& user) { return !user.contains(QLatin1Char(':')); }

QString encodeUrl(const QString& url) {
    // Plain text may hold "/", "?" or "#" in the password: only the last "@"
    // of the whole address can end the account.
    const int at = url.lastIndexOf(QLatin1Char('@'));
    if (at < 1) return url;
    QString account = url.left(at);
    if (account.startsWith(kScheme)) account.remove(0, kScheme.size());
    const int colon = account.indexOf(QLatin1Char(':'));
    const QString user = colon < 0 ? account : account.left(colon);
    const QString password = colon < 0 ? QString() : account.mid(colon + 1);
    return kScheme + encode(user, password) + url.mid(at);
}

QString decodeUrl(const QString& url) {
    if (!url.startsWith(kScheme)) return url;
    int end = url.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int i = url.indexOf(c, kScheme.size());
        if (i >= 0 && i < end) end = i;
    }
    const int at = url.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < kScheme.size()) return url;
    const QString account = url.mid(kScheme.size(), at - kScheme.size());
    const int colon = account.indexOf(QLatin1Char(':'));
    const QString user = decodePart(colon < 0 ? account : account.left(colon));
    const QString password = colon < 0 ? QString() : decodePart(account.mid(colon + 1));
    return kScheme + user + QLatin1Char(':') + password + url.mid(at);
}

}  // namespace RtspUserInfo
