#ifndef TESTACCOUNTS_H
#define TESTACCOUNTS_H

// The device accounts of the device-table tests, read into AppData through a
// settings file as at start: default password "482913", factory-test account
// "tester01" / "0123456789abcdef".

namespace ostrel_test {

void loadTestAccounts();

}  // namespace ostrel_test

#endif  // TESTACCOUNTS_H
