#ifndef OFFSCREEN_APPLICATION_H
#define OFFSCREEN_APPLICATION_H

// One QApplication for a widget test program, on the offscreen platform unless
// the caller chose another one. Include once per test program.
#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

namespace varnel_test {

class OffscreenApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }

private:
    int argc = 1;
    char name[16] = "varnel_test";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

inline ::testing::Environment *const offscreenApplication =
    ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace varnel_test

#endif  // OFFSCREEN_APPLICATION_H
