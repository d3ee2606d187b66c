/*
 * The settings file lives only for the call, so loadAccounts() must run before the local goes out
 * of scope.
 */
#include "testaccounts.h"

#include "app/appdata.h"
#include "settingsfile.h"

namespace ostrel_test {

void loadTestAccounts()
{
    SettingsFile settings("default_device_password = 482913\n"
                          "factory_test_user = tester01\n"
                          "factory_test_password = 0123456789abcdef\n");
    AppData::loadAccounts();
}

}  // namespace ostrel_test
