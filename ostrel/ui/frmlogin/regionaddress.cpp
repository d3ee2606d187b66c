/*
 * Decides whether a region's three service addresses may be used, by form and by host.
 * addressesAllowed demands all three; each host is looked up in the list that allowedHosts builds
 * anew from the settings on every call.
 */
#include "regionaddress.h"

#include <QRegularExpression>
#include <QUrl>

#include <ostrel/settings.h>

namespace regionaddress {

namespace {

QString setting(const char *name)
{
    return QString::fromStdString(ostrel::settings::text(name));
}

bool isAllowed(const QString &host)
{
    return !host.isEmpty() && allowedHosts().contains(host.toLower());
}

// What setHttpUrl takes: a host name or an address, no scheme, port or path.
bool isBareHost(const QString &host)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return pattern.match(host).hasMatch();
}

bool isAllowedHttps(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty() &&
           isAllowed(url.host());
}

}  // namespace

QStringList allowedHosts()
{
    QStringList hosts;
    // Entries are trimmed and lower-cased to match isAllowed, which compares whole names: " A.b,
    // ,c.d" gives a.b and c.d, and x.a.b is not covered.
    for (const QString &entry : setting("cloud_allowed_hosts").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString host = entry.trimmed().toLower();
        if (!host.isEmpty()) {
            hosts << host;
        }
    }
    if (hosts.isEmpty()) {
        // The default needs its scheme, as QUrl finds no host in a plain "a.b". With no host from
        // either setting the list is empty and every address is refused.
        const QString host = QUrl(setting("cloud_default_url")).host().toLower();
        if (!host.isEmpty()) {
            hosts << host;
        }
    }
    return hosts;
}

bool addressesAllowed(const QString &apiGw, const QString &iotGw, const QString &glbs)
{
    return isBareHost(apiGw) && isAllowed(apiGw) && isAllowedHttps(iotGw) && isAllowedHttps(glbs);
}

}  // namespace regionaddress
