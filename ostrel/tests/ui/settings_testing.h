#ifndef SETTINGS_TESTING_H
#define SETTINGS_TESTING_H

// What the settings page tests share: the widget application with Qt's own
// file dialogs, a fresh per-user database and configuration folder for each
// case, the stored record as plain SQLite sees it, and child lookup.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/appdata.h"
#include "db/userdbv2.h"
#include "support/datahome.h"
#include "support/sqlitefile.h"
#include "testgui/helpertest.h"

namespace settingstest {

template <typename T>
T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        ostrel_test::useDataHome(home.filePath(QStringLiteral("data")));
        AppData::LoginMethod = 0;
        openDatabase(home.filePath(QStringLiteral("user.db")));
    }

    void TearDown() override
    {
        UserDBV2::Instance()->close();
        AppData::LoginMethod = 0;
    }

    void openDatabase(const QString &path)
    {
        dbPath = path;
        ASSERT_TRUE(UserDBV2::Instance()->open(path));
        SystemConfig config;
        ASSERT_TRUE(UserDBV2::Instance()->getSystemConfig(config));
        AppData::setSystemConfig(config);
    }

    // Puts `config` in memory and on disk, as a client that read it at start.
    void store(const SystemConfig &config)
    {
        ASSERT_TRUE(UserDBV2::Instance()->updateSystemConfig(config));
        AppData::setSystemConfig(config);
    }

    // One JSON column of the stored row, read behind the client's back.
    QJsonObject column(const char *name) const
    {
        SqliteFile file(dbPath);
        const QString text = file.value(QStringLiteral("SELECT %1 FROM SystemConfigTable").arg(QLatin1String(name)));
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }
    bool setColumn(const char *name, const QByteArray &json) const
    {
        SqliteFile file(dbPath);
        return file.exec(QStringLiteral("UPDATE SystemConfigTable SET %1 = ?").arg(QLatin1String(name)),
                         {QString::fromUtf8(json)});
    }

    QString autostartEntry() const
    {
        return home.filePath(QStringLiteral("config/autostart/Ostrel_StartupTask.desktop"));
    }

    QTemporaryDir home;
    QString dbPath;
};

}  // namespace settingstest

#endif  // SETTINGS_TESTING_H
