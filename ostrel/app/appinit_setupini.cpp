// The settings file "setup.ini", shared with the tray watchdog, which reads
// "Language" and "EnableTestCrash" from it.

#include <QSettings>

#include "appdata.h"
#include "appinit.h"

namespace {

const char kGroup[] = "System";

int integerOf(const QSettings &settings, const char *key)
{
    bool ok = false;
    const int value = settings.value(QLatin1String(key), 0).toInt(&ok);
    return ok ? value : 0;
}

void openSystemGroup(QSettings &settings)
{
    settings.setIniCodec("utf-8");
    settings.beginGroup(QLatin1String(kGroup));
}

}  // namespace

void AppInit::readSetupIni(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    openSystemGroup(settings);
    const QString language = settings.value(QStringLiteral("Language"), QStringLiteral("zh_cn")).toString();
    AppData::Language = language == QLatin1String("en_us") ? 1 : 0;
    AppData::EnableFactoryTest = integerOf(settings, "EnableFactoryTest");
    AppData::ShowFullModel = integerOf(settings, "ShowFullModel");
    AppData::LoginMethod = integerOf(settings, "LoginMethod");
    AppData::NoCheckODM = integerOf(settings, "NoCheckODM");
    // The stored method is only ever written; every start begins as a local
    // login, also a start that skips the login dialog.
    AppData::LoginMethod = 0;
    settings.endGroup();
}

void AppInit::writeSetupIni(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    openSystemGroup(settings);
    settings.setValue(QStringLiteral("Language"), AppData::Language == 1 ? QStringLiteral("en_us") : QStringLiteral("zh_cn"));
    settings.setValue(QStringLiteral("LoginMethod"), AppData::LoginMethod.load());
    settings.endGroup();
    settings.sync();
}
