#ifndef TRAYAPPLICATION_H
#define TRAYAPPLICATION_H

// One application for an in-process test program, on the offscreen platform
// unless the caller chose another, set up as the watchdog's main() does it.
// Include once per test program.

#include <QApplication>

#include <memory>

#include <gtest/gtest.h>

#include "appinit.h"
#include "helper/quihelper.h"

namespace traytest {

class TrayApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QUIHelper::initMain(true, false, true);
        app = std::make_unique<QApplication>(argc, argv);
        AppInit::Instance()->init();
    }
    void TearDown() override { app.reset(); }

private:
    int argc = 1;
    char name[16] = "OstrelDaemon";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

inline ::testing::Environment *const trayApplication = ::testing::AddGlobalTestEnvironment(new TrayApplication);

}  // namespace traytest

#endif  // TRAYAPPLICATION_H
