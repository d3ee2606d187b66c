#include "recordfolders.h"

#include "devicefolder.h"

namespace RecordFolders {

QString recordRoot(const QString &disk)
{
    const QString separator = disk.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    return QStringLiteral("%1%2%3_%4").arg(disk, separator, QStringLiteral("Ostrel"), QStringLiteral("Record"));
}

bool deviceFolder(const QString &disk, const QString &deviceText, QString *out)
{
    return DeviceFolder::join(recordRoot(disk), deviceText, out);
}

}  // namespace RecordFolders
