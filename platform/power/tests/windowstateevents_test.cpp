// Minimise and restore of a real offscreen window, changed by the program
// (the widget's calls) and by the window system (the native window's state):
// one notice per change of the minimised state, none for other changes. Each
// step waits for the window system's report of its request, so no late
// report replays an old state into the next step.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

#include "ostrel/power/windowstateevents.h"
#include "testgui/helpertest.h"
#include "testgui/windowstatereports.h"
#include "testsupport/wait_qt.h"

using ostrel::testsupport::waitUntilPumping;
using testgui::WindowStateReports;

namespace {

struct StateChange {
    const char *what;
    std::function<void(QWidget &)> minimize;
    std::function<void(QWidget &)> restore;
};

const StateChange kChanges[] = {
    {"by the program", [](QWidget &w) { w.showMinimized(); }, [](QWidget &w) { w.showNormal(); }},
    {"by the window system", [](QWidget &w) { w.windowHandle()->setWindowState(Qt::WindowMinimized); },
     [](QWidget &w) { w.windowHandle()->setWindowState(Qt::WindowNoState); }},
};

// Made after the application object (helpertest::ensureApp).
class ShownWindow
{
public:
    ShownWindow()
    {
        window.resize(320, 240);
        window.show();
        EXPECT_TRUE(waitUntilPumping([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        reports = std::make_unique<WindowStateReports>(window.windowHandle());
    }

    bool step(const std::function<void(QWidget &)> &change, const std::function<bool()> &done)
    {
        return reports->step([&] { change(window); }, done);
    }

    QWidget window;
    std::unique_ptr<WindowStateReports> reports;
};

TEST(WindowStateEventsTest, EachMinimiseAndRestoreIsToldOnce)
{
    for (const StateChange &change : kChanges) {
        SCOPED_TRACE(change.what);
        helpertest::ensureApp();
        ShownWindow shown;
        WindowStateEvents events(&shown.window);
        QSignalSpy minimized(&events, &WindowStateEvents::minimized);
        QSignalSpy restored(&events, &WindowStateEvents::restored);

        for (int round = 1; round <= 2; ++round) {
            ASSERT_TRUE(shown.step(change.minimize, [&] { return minimized.count() == round; }));
            ASSERT_TRUE(shown.step(change.restore, [&] { return restored.count() == round; }));
            EXPECT_EQ(minimized.count(), round);
            EXPECT_FALSE(shown.window.isMinimized());
        }
    }
}

TEST(WindowStateEventsTest, MaximiseAndFullScreenAreNoMinimise)
{
    helpertest::ensureApp();
    ShownWindow shown;
    QWidget &window = shown.window;
    WindowStateEvents events(&window);
    QSignalSpy minimized(&events, &WindowStateEvents::minimized);
    QSignalSpy restored(&events, &WindowStateEvents::restored);

    ASSERT_TRUE(shown.step([](QWidget &w) { w.showMaximized(); }, [&] { return window.isMaximized(); }));
    ASSERT_TRUE(shown.step([](QWidget &w) { w.showFullScreen(); }, [&] { return window.isFullScreen(); }));
    ASSERT_TRUE(shown.step([](QWidget &w) { w.showNormal(); }, [&] { return !window.isFullScreen(); }));
    ASSERT_TRUE(shown.step([](QWidget &w) { w.showMaximized(); }, [&] { return window.isMaximized(); }));
    // The minimise from maximised is the marker; going back to maximised is
    // a restore.
    ASSERT_TRUE(shown.step([](QWidget &w) { w.showMinimized(); }, [&] { return minimized.count() == 1; }));
    EXPECT_EQ(restored.count(), 0);
    ASSERT_TRUE(shown.step([](QWidget &w) { w.showMaximized(); }, [&] { return restored.count() == 1; }));
    EXPECT_EQ(minimized.count(), 1);
}

}  // namespace
