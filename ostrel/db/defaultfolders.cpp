#include "defaultfolders.h"

#include <QStandardPaths>

#include "helper/quihelper.h"

namespace {

// The same folder for every program of the system (the client, the demo
// tool), whatever its own name: the generic data folder, not the per-program one.
QString below(const QString &name)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        // No home to speak of: the program's folder, as before.
        return QStringLiteral("%1/%2").arg(QUIHelper::appPath(), name);
    }
    return QStringLiteral("%1/%2/%3").arg(base, QStringLiteral("Ostrel"), name);
}

}  // namespace

namespace DefaultFolders {

QString record()
{
    return below(QStringLiteral("record"));
}

QString snapshot()
{
    return below(QStringLiteral("snapshot"));
}

}  // namespace DefaultFolders
