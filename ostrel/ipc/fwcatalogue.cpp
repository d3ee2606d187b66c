#include "fwcatalogue.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include "tarvlog/logger.h"

#include <algorithm>
#include <limits>

namespace fwcatalogue {

namespace {

const char kTag[] = "(fwolupg)";

// QSettings hands a value with commas out as a list; the catalogue means
// the text as it stands.
QString textOf(const QVariant &value)
{
    return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
}

}  // namespace

bool isPlainName(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return text != QLatin1String(".") && text != QLatin1String("..") && plain.match(text).hasMatch();
}

QList<SrvFwInfo> read(const QString &path)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    QList<SrvFwInfo> entries;
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("utf-8");
    for (const QString &group : ini.childGroups()) {
        ini.beginGroup(group);
        SrvFwInfo info{group, textOf(ini.value(QStringLiteral("version"))), textOf(ini.value(QStringLiteral("url"))),
                       textOf(ini.value(QStringLiteral("sha256"))).toLower()};
        ini.endGroup();
        if (!isPlainName(info.model) || !isPlainName(info.version)) {
            LOG_CWARNING("main").noquote() << kTag << "skipped catalogue entry with an unusable model or version";
            continue;
        }
        if (!info.sha256.isEmpty() && !hex.match(info.sha256).hasMatch()) {
            LOG_CWARNING("main").noquote() << kTag << info.model << "skipped: sha256 is not 64 hex digits";
            continue;
        }
        entries.append(info);
    }
    return entries;
}

QVector<int> versionNumber(const QString &version)
{
    const QString rest = version.mid(1);
    auto digitAt = [&rest](int i) { return i < rest.size() && rest.at(i) >= QLatin1Char('0') && rest.at(i) <= QLatin1Char('9'); };
    QVector<int> segments;
    int i = 0;
    while (digitAt(i)) {
        qint64 value = 0;
        for (; digitAt(i); ++i) {
            value = std::min<qint64>(value * 10 + (rest.at(i).unicode() - '0'), std::numeric_limits<int>::max());
        }
        segments.append(int(value));
        // A dot continues the number only when a digit follows it.
        if (!(i < rest.size() && rest.at(i) == QLatin1Char('.') && digitAt(i + 1))) {
            break;
        }
        ++i;
    }
    return segments;
}

bool isNewer(const QString &catalogueVersion, const QString &deviceVersion)
{
    const QVector<int> server = versionNumber(catalogueVersion);
    const QVector<int> device = versionNumber(deviceVersion);
    for (int i = 0; i < std::max(server.size(), device.size()); ++i) {
        const int a = server.value(i, 0);
        const int b = device.value(i, 0);
        if (a != b) {
            return a > b;
        }
    }
    return false;
}

}  // namespace fwcatalogue
