/*
 * Both ends change the environment variable first and reload the global settings second, since the
 * reload is what makes the change take effect.
 */
#include "settingsfile.h"

#include <QFile>

#include "ostrel/settings.h"

SettingsFile::SettingsFile(const QByteArray &lines)
{
    QFile file(path());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(lines);
        file.close();
    }
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    qputenv("OSTREL_SETTINGS_FILE", path().toUtf8());
    ostrel::settings::reloadGlobal();
}

SettingsFile::~SettingsFile()
{
    qunsetenv("OSTREL_SETTINGS_FILE");
    ostrel::settings::reloadGlobal();
}
