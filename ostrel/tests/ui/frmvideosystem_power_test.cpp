// The main window's power notices through the system bus it listens on: a
// private bus with the fake login manager stands in for it (named the way
// every bus client finds the system bus, so the window makes its own
// connection unchanged). A suspend is logged and minimises the window, a
// resume is logged and shows nothing.

#include <QSignalSpy>

#include "app/appevent.h"
#include "fake_login1/fakelogin1.h"
#include "fake_login1/privatebus.h"
#include "frmvideosystem_testing.h"
#include "tarvlog/captureappender.h"
#include "testgui/windowstatereports.h"

namespace {

using fake_login1::FakeLogin1;
using fake_login1::PrivateBus;
using mainwindowtest::MainWindowFixture;
using ostrel::testsupport::waitUntilPumping;

const QString kSuspendLine = QStringLiteral("(frmostrel) <<<<<<<<<<<<<<SUSPEND>>>>>>>>>>>>>>>>");
const QString kResumeLine = QStringLiteral("(frmostrel) <<<<<<<<<<<<<<RESUME>>>>>>>>>>>>>>>>");

class MainWindowPower : public MainWindowFixture
{
};

// One case per program: the process keeps its first system-bus connection.
TEST_F(MainWindowPower, SuspendMinimisesTheWindowAndResumeIsLogged)
{
    PrivateBus bus;
    QString error;
    if (!bus.start(&error)) {
        GTEST_SKIP() << "no private bus: " << error.toStdString();
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
    FakeLogin1 manager(bus.address(), FakeLogin1::Role::Manager);
    ASSERT_TRUE(manager.isReady());
    ScopedLogCapture log({QStringLiteral("main")});
    QSignalSpy minimaxed(AppEvent::Instance(), &AppEvent::sig_showMinimaxed);
    showWindow();
    testgui::WindowStateReports reports(window->windowHandle());

    ASSERT_TRUE(reports.step([&] { ASSERT_TRUE(manager.prepareForSleep(true)); },
                             [&] { return window->isMinimized() && log->count(kSuspendLine) == 1; }));
    EXPECT_EQ(minimaxed.count(), 1);

    ASSERT_TRUE(manager.prepareForSleep(false));
    ASSERT_TRUE(waitUntilPumping([&] { return log->count(kResumeLine) == 1; }));
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(log->count(kSuspendLine), 1);
}

}  // namespace
