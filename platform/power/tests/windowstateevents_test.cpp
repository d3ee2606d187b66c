// Minimise and restore of a real offscreen window, changed by the program
// (the widget's calls) and by the window system (the native window's state):
// one notice per change of the minimised state, none for other changes. The
// restore that follows each minimise is the marker after which no second
// minimise notice can still be on its way.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include <functional>

#include "ostrel/power/windowstateevents.h"
#include "testsupport/wait_qt.h"

using ostrel::testsupport::waitUntilPumping;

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

TEST(WindowStateEventsTest, EachMinimiseAndRestoreIsToldOnce)
{
    for (const StateChange &change : kChanges) {
        SCOPED_TRACE(change.what);
        QWidget window;
        window.resize(320, 240);
        window.show();
        ASSERT_TRUE(waitUntilPumping([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        WindowStateEvents events(&window);
        QSignalSpy minimized(&events, &WindowStateEvents::minimized);
        QSignalSpy restored(&events, &WindowStateEvents::restored);

        for (int round = 1; round <= 2; ++round) {
            change.minimize(window);
            ASSERT_TRUE(waitUntilPumping([&] { return minimized.count() == round; }));
            change.restore(window);
            ASSERT_TRUE(waitUntilPumping([&] { return restored.count() == round && !window.isMinimized(); }));
            EXPECT_EQ(minimized.count(), round);
        }
    }
}

TEST(WindowStateEventsTest, MaximiseAndFullScreenAreNoMinimise)
{
    QWidget window;
    window.show();
    WindowStateEvents events(&window);
    QSignalSpy minimized(&events, &WindowStateEvents::minimized);
    QSignalSpy restored(&events, &WindowStateEvents::restored);

    window.showMaximized();
    ASSERT_TRUE(waitUntilPumping([&] { return window.isMaximized(); }));
    window.showFullScreen();
    ASSERT_TRUE(waitUntilPumping([&] { return window.isFullScreen(); }));
    window.showNormal();
    ASSERT_TRUE(waitUntilPumping([&] { return !window.isFullScreen() && !window.isMaximized(); }));
    // The minimise from maximised is the marker; restoring it goes back to
    // maximised and still counts as a restore.
    window.showMaximized();
    ASSERT_TRUE(waitUntilPumping([&] { return window.isMaximized(); }));
    window.showMinimized();
    ASSERT_TRUE(waitUntilPumping([&] { return minimized.count() == 1; }));
    EXPECT_EQ(restored.count(), 0);
    window.showMaximized();
    ASSERT_TRUE(waitUntilPumping([&] { return restored.count() == 1; }));
    EXPECT_EQ(minimized.count(), 1);
}

}  // namespace
