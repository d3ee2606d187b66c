#ifndef SETTINGSFILE_H
#define SETTINGSFILE_H

// A deployment settings file for one test: written (mode 0600) in a temporary
// folder, named by OSTREL_SETTINGS_FILE and loaded into the process-wide
// store; the store goes back to the built-in defaults afterwards.

#include <QByteArray>
#include <QTemporaryDir>

class SettingsFile
{
public:
    explicit SettingsFile(const QByteArray &lines);
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    QString path() const { return dir.filePath(QStringLiteral("settings.conf")); }

private:
    QTemporaryDir dir;
};

#endif  // SETTINGSFILE_H
