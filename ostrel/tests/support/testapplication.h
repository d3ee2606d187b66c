#ifndef TESTAPPLICATION_H
#define TESTAPPLICATION_H

// One QCoreApplication per test program, and a private data folder: the
// per-user data protection keeps its key below XDG_DATA_HOME, which points
// into a temporary folder for the whole run. Include once per test program.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "datahome.h"

namespace ostrel_test {

class TestApplication : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

    // The folder XDG_DATA_HOME names during the run.
    static QString dataHome();

private:
    int argc = 1;
    char name[16] = "ostrel_test";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QTemporaryDir> data;
    std::unique_ptr<QCoreApplication> app;
};

inline ::testing::Environment *const testApplication = ::testing::AddGlobalTestEnvironment(new TestApplication);

}  // namespace ostrel_test

#endif  // TESTAPPLICATION_H
