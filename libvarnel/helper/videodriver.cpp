#include "videodriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// PCI_ID=8086:5916 from the device's uevent file; empty for other buses.
QString pciId(const QString &deviceDir)
{
    QFile uevent(deviceDir + QStringLiteral("/uevent"));
    if (!uevent.open(QIODevice::ReadOnly)) {
        return QString();
    }
    // A sysfs attribute is one page; anything longer is not sysfs.
    const QList<QByteArray> lines = uevent.read(4096).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("PCI_ID=")) {
            return QString::fromLatin1(line.mid(7).trimmed());
        }
    }
    return QString();
}

}  // namespace

bool varnel::findVideoDriverIn(const QString &sysfsRoot, QString &name)
{
    const QRegularExpression cardName(QStringLiteral("^card(\\d+)$"));
    QList<QPair<int, QString>> cards;
    const QStringList entries = QDir(sysfsRoot + QStringLiteral("/class/drm")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = cardName.match(entry);
        if (match.hasMatch()) {
            cards.append(qMakePair(match.captured(1).toInt(), entry));
        }
    }
    std::sort(cards.begin(), cards.end());

    QString driver;
    for (const auto &card : cards) {
        const QString deviceDir = sysfsRoot + QStringLiteral("/class/drm/") + card.second + QStringLiteral("/device");
        const QString target = QFileInfo(deviceDir + QStringLiteral("/driver")).symLinkTarget();
        if (target.isEmpty()) {
            continue;
        }
        driver = QFileInfo(target).fileName();
        const QString id = pciId(deviceDir);
        name = id.isEmpty() ? driver : QStringLiteral("%1 (%2)").arg(driver, id);
    }

    static const QStringList basicDrivers = {QStringLiteral("simpledrm"), QStringLiteral("vesa"),
                                             QStringLiteral("efifb")};
    return !basicDrivers.contains(driver);
}
