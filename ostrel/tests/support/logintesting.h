#ifndef LOGINTESTING_H
#define LOGINTESTING_H

// What the tests of the login window and the password dialogs share: the
// widget application with the client's resources, a fresh login database
// and application folder per test, the settings file, and the fake cloud
// with the cloud layer started once per program.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/appdata.h"
#include "db/ostreldb.h"
#include "fake_cloud.h"
#include "support/settingsfile.h"
#include "testsupport/wait_qt.h"

namespace logintest {

inline constexpr char kAdminPassword[] = "731946";

// Runs the GUI thread's events until `pred` holds.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 15000);

template <class T>
T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline QString tips(QObject *form)
{
    return child<QLabel>(form, "labTips")->text();
}

// The whole file; empty when it cannot be read.
QByteArray readAll(const QString &path);

// Random lower-case hex of `bytes` bytes.
std::string randomHex(int bytes);

class LoginFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The settings file: the admin password plus `values`, replacing what an
    // earlier call wrote.
    void useSettings(const std::map<std::string, std::string> &values);
    // The row as it is on disk: every column as text, by column name.
    std::map<QString, QString> rawRow(const char *table, const QString &user);
    QString dbPath() const { return appDir.path() + QStringLiteral("/config/user.db"); }

    QTemporaryDir dataHome;
    QTemporaryDir appDir;
    std::map<std::string, std::string> settings;
    std::unique_ptr<SettingsFile> settingsFile;
    std::unique_ptr<OstrelDb> db;
};

// A fake cloud on a free port of `address` that, for the first one made,
// the cloud settings point at: the default URL, the gateway port, the CA,
// and a fresh client id and signing secret.
struct CloudPeer {
    explicit CloudPeer(const std::string &address = "127.0.0.1", int port = 0);
    // The settings that aim the client at this fake.
    std::map<std::string, std::string> settings() const;

    std::string clientId;
    std::string signKey;
    std::unique_ptr<fake_cloud::FakeCloud> cloud;
};

// A fixture with a fake cloud aimed at, three countries and their regions,
// and one account per kind.
class CloudLoginFixture : public LoginFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A country-list text as the cloud answers it.
    QByteArray countryListText();
    void writeCache(const QByteArray &json);
    QString cachePath() const { return appDir.path() + QStringLiteral("/config/qorv_country_domain.json"); }

    std::unique_ptr<CloudPeer> peer;
};

}  // namespace logintest

#endif  // LOGINTESTING_H
