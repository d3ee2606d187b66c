#include "core_ffmpeg/urlmask.h"

QString maskUrl(const QString& url) {
    const int at = url.lastIndexOf(QLatin1Char('@'));
    if (at < 0) return url;
    const int scheme = url.indexOf(QLatin1String("://"));
    // The last "@": credentials that were never encoded may hold "@", "/" or "?".
    const int start = scheme >= 0 && scheme < at ? scheme + 3 : 0;
    const bool withPassword = url.midRef(start, at - start).contains(QLatin1Char(':'));
    return url.left(start) + (withPassword ? QStringLiteral("***:***") : QStringLiteral("***")) + url.mid(at);
}
