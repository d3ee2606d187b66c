#ifndef DEVDIALOGS_TESTING_H
#define DEVDIALOGS_TESTING_H

// What the device dialog tests share: added devices in the process-wide
// tables, the group list, the built-in accounts from a settings file, and
// lookups of a form's children by name.

#include <QLineEdit>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

#include "app/appdata.h"
#include "ipc/ipchelper.h"
#include "support/devicehandles.h"
#include "support/ipcsignalrecorder.h"
#include "support/settingsfile.h"
#include "testgui/helpertest.h"

namespace devdialogs {

inline const QString kDefaultPassword = QStringLiteral("Dflt#7319");
inline const QString kFactoryUser = QStringLiteral("fctest");
inline const QString kFactoryPassword = QStringLiteral("Fct#5521");

template <typename T>
T *child(QObject *form, const char *name)
{
    T *found = form->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class DeviceTablesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        settings = std::make_unique<SettingsFile>("default_device_password = " + kDefaultPassword.toUtf8() +
                                                  "\nfactory_test_user = " + kFactoryUser.toUtf8() +
                                                  "\nfactory_test_password = " + kFactoryPassword.toUtf8() + "\n" +
                                                  moreSettings());
        AppData::loadAccounts();
        ostrel_test::clearDeviceTables();
        AppData::setGroups({GroupPara{QStringLiteral("Default"), {}}, GroupPara{QStringLiteral("Hall"), {}}});
    }

    void TearDown() override
    {
        ostrel_test::clearDeviceTables();
        settings.reset();
        AppData::loadAccounts();
    }

    // Lines the settings file holds besides the accounts.
    virtual QByteArray moreSettings() const { return {}; }

    QSharedPointer<WyvNetDevice> add(DevListIndex list, const ostrel_test::DeviceFields &fields)
    {
        auto dev = ostrel_test::makeDevice(fields);
        EXPECT_TRUE(IPCHelper::insertDeviceToHash(list, dev));
        return dev;
    }

    std::unique_ptr<SettingsFile> settings;
};

}  // namespace devdialogs

#endif  // DEVDIALOGS_TESTING_H
