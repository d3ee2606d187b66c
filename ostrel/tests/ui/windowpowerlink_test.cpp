// The main window's answers to the power and window-state notices, on a real
// offscreen window and a private bus with the fake login manager: a suspend
// is logged and minimises, a resume is logged, each minimise however it came
// is announced once, a restore runs the window's hook. The restore that
// follows a minimise is the marker after which no second announcement can
// still be on its way.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

#include "app/appevent.h"
#include "fake_login1/fakelogin1.h"
#include "fake_login1/privatebus.h"
#include "ostrel/power/powerevents.h"
#include "tarvlog/captureappender.h"
#include "testgui/helpertest.h"
#include "testgui/windowstatereports.h"
#include "testsupport/wait_qt.h"
#include "ui/frmvideosystem/windowpowerlink.h"

using fake_login1::FakeLogin1;
using fake_login1::PrivateBus;
using ostrel::testsupport::waitUntilPumping;

namespace {

const QString kSuspendLine = QStringLiteral("(frmostrel) <<<<<<<<<<<<<<SUSPEND>>>>>>>>>>>>>>>>");
const QString kResumeLine = QStringLiteral("(frmostrel) <<<<<<<<<<<<<<RESUME>>>>>>>>>>>>>>>>");

class WindowPowerLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        window->show();
        ASSERT_TRUE(waitUntilPumping([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        reports = std::make_unique<testgui::WindowStateReports>(window->windowHandle());
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<testgui::WindowStateReports> reports;
    int restores = 0;
    QSignalSpy minimaxed{AppEvent::Instance(), &AppEvent::sig_showMinimaxed};
    ScopedLogCapture log{{QStringLiteral("main")}};
};

TEST_F(WindowPowerLinkTest, SuspendIsLoggedAndMinimisesResumeIsLogged)
{
    PrivateBus bus;
    QString error;
    if (!bus.start(&error)) {
        GTEST_SKIP() << "no private bus: " << error.toStdString();
    }
    FakeLogin1 manager(bus.address(), FakeLogin1::Role::Manager);
    ASSERT_TRUE(manager.isReady());
    PowerEvents power(bus.address());
    ASSERT_TRUE(power.isListening());
    new WindowPowerLink(window.get(), &power, [this] { ++restores; });

    ASSERT_TRUE(reports->step([&] { ASSERT_TRUE(manager.prepareForSleep(true)); },
                              [&] { return window->isMinimized() && log->count(kSuspendLine) == 1; }));
    EXPECT_EQ(minimaxed.count(), 1);

    ASSERT_TRUE(manager.prepareForSleep(false));
    ASSERT_TRUE(waitUntilPumping([&] { return log->count(kResumeLine) == 1; }));
    EXPECT_TRUE(window->isMinimized());  // waking up shows nothing by itself
    EXPECT_EQ(log->count(kSuspendLine), 1);
    EXPECT_EQ(restores, 0);
}

TEST_F(WindowPowerLinkTest, EachMinimiseIsAnnouncedOnceAndARestoreRunsTheHook)
{
    struct Way {
        const char *what;
        std::function<void(QWidget &)> minimize;
    };
    const Way ways[] = {
        {"the title bar's button", [](QWidget &w) { w.showMinimized(); }},
        {"the window system", [](QWidget &w) { w.windowHandle()->setWindowState(Qt::WindowMinimized); }},
    };
    new WindowPowerLink(window.get(), nullptr, [this] { ++restores; });
    int round = 0;
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        ++round;
        ASSERT_TRUE(reports->step([&] { way.minimize(*window); }, [&] { return minimaxed.count() == round; }));
        ASSERT_TRUE(reports->step([&] { window->showNormal(); }, [&] { return restores == round; }));
        EXPECT_EQ(minimaxed.count(), round);
    }
    // Maximising is no restore; the minimise after it is the marker.
    ASSERT_TRUE(reports->step([&] { window->showMaximized(); }, [&] { return window->isMaximized(); }));
    ASSERT_TRUE(reports->step([&] { window->showMinimized(); }, [&] { return minimaxed.count() == round + 1; }));
    EXPECT_EQ(restores, round);
}

}  // namespace
