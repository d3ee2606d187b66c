// One QApplication on the offscreen platform for the whole program: the
// window tests need widgets, the bus tests an event loop.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PowerTestApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }

private:
    int argc = 1;
    char name[16] = "power_test";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new PowerTestApplication);

}  // namespace
