#include "traysettings.h"

#include <QSettings>

#include "helper/quihelper.h"

TraySettings TraySettings::read(const QString &file)
{
    QString path = file;
    if (path.startsWith(QLatin1String("./"))) {
        path = QUIHelper::appPath() + path.mid(1);
    }

    TraySettings settings;
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("utf-8");
    ini.beginGroup(QStringLiteral("System"));
    settings.english = ini.value(QStringLiteral("Language"), QStringLiteral("zh_cn")).toString() == QLatin1String("en_us");
    settings.testCrash = ini.value(QStringLiteral("EnableTestCrash"), 0).toInt();  // not a number: 0
    ini.endGroup();
    return settings;
}
