#pragma once
// One QCoreApplication for a test program of the library, so the application
// folder, queued calls and image plugins work as in the client. Include once
// per test program.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace meltra_test {

class TestApplication : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "meltra_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

inline ::testing::Environment* const testApplication = ::testing::AddGlobalTestEnvironment(new TestApplication);

}  // namespace meltra_test
