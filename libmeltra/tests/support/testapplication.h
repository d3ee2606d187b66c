#pragma once
// One QCoreApplication for a test program of the library, so the application
// folder, queued calls and image plugins work as in the client. Include once
// per test program; a program of widgets defines
// MELTRA_TEST_WIDGET_APPLICATION first and registers TestApplicationOf<QApplication>.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace meltra_test {

// App: QCoreApplication, or QApplication for programs that make widgets.
template <typename App>
class TestApplicationOf : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<App>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "meltra_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<App> app_;
};

#ifndef MELTRA_TEST_WIDGET_APPLICATION
inline ::testing::Environment* const testApplication =
    ::testing::AddGlobalTestEnvironment(new TestApplicationOf<QCoreApplication>);
#endif

}  // namespace meltra_test
