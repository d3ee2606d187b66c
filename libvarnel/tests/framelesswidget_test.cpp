/*
 * Sends mouse and hover events to a window controlled by a FramelessWidget and checks the window's
 * geometry, position and cursor. A press picks a resize handle or the title bar, the hover moves
 * that follow carry the drag, and a release ends it, so the tests call press, hover and release in
 * that order. Scene sets up the shown window that most of the work is done on. Positions are
 * relative to the window, not to the screen.
 */
#include <QApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "framelesswidget.h"
#include "offscreen_application.h"
#include "support/mouseevents.h"

namespace {

void press(QWidget *w, QPoint pos)
{
    varnel_test::sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

void release(QWidget *w, QPoint pos)
{
    // The last argument is the state after the event, so the left button is no longer among those
    // held.
    varnel_test::sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

void hover(QWidget *w, QPoint pos)
{
    // Drags travel as hover moves, not as mouse moves. sendEvent delivers at once and does not
    // take ownership, so the event can live on the stack.
    QHoverEvent event(QEvent::HoverMove, pos, pos);
    QApplication::sendEvent(w, &event);
}

// A frameless 300 x 200 window at (100, 100) under a FramelessWidget with
// padding 8, optionally with a title bar (0, 0, 300, 30).
struct Scene {
    // Declared before frameless, which takes its address; members are destroyed in reverse order,
    // so the window also outlives its controller.
    QWidget window;
    QWidget *title = nullptr;
    FramelessWidget frameless{&window};
    // A constructor cannot use the ASSERT macros, as they return from the function. The result is
    // kept here for the test to assert on.
    bool exposed = false;

    explicit Scene(bool withTitleBar = false)
    {
        // Set before show(), as changing the flags of a visible window hides it. Without a frame,
        // pos() and geometry() agree on the top-left corner.
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        if (withTitleBar) {
            title = new QWidget(&window);
            title->setGeometry(0, 0, 300, 30);
            frameless.setTitleBar(title);
        }
        window.setGeometry(100, 100, 300, 200);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
        // Delivers what the show left in the queue, so that it does not arrive in the middle of a
        // drag.
        QCoreApplication::processEvents();
    }
};

TEST(FramelessWidgetTest, TakesItsWidgetParentAndTurnsOnHover)
{
    QWidget window;
    FramelessWidget frameless(&window);
    // Qt sends hover events just to widgets with this attribute, and dragging depends on them.
    EXPECT_TRUE(window.testAttribute(Qt::WA_Hover));
    EXPECT_TRUE(window.hasMouseTracking());

    QWidget other;
    // The call is ignored while a widget is already set; the missing hover attribute shows it.
    frameless.setWidget(&other);  // already controlling one
    EXPECT_FALSE(other.testAttribute(Qt::WA_Hover));

    FramelessWidget detached;
    detached.setWidget(&other);
    EXPECT_TRUE(other.testAttribute(Qt::WA_Hover));
}

TEST(FramelessWidgetTest, EachHandleChangesTheGeometry)
{
    struct Row {
        const char *handle;
        QPoint pressAt;
        QPoint by;
        QRect geometry;
    };
    // Handle 0: the press at x 4 and a move by -20 take the left side from 100 to 80 and the width
    // from 300 to 320. The 7 pixels down have no effect, as a side handle follows one axis; the
    // corner rows use both.
    const Row rows[] = {
        {"0 left", {4, 100}, {-20, 7}, {80, 100, 320, 200}},
        {"1 right", {296, 100}, {30, 5}, {100, 100, 330, 200}},
        {"2 top", {150, 4}, {6, -10}, {100, 90, 300, 210}},
        {"3 bottom", {150, 196}, {-3, 25}, {100, 100, 300, 225}},
        {"4 top-left", {4, 4}, {-10, -20}, {90, 80, 310, 220}},
        {"5 top-right", {296, 4}, {15, -5}, {100, 95, 315, 205}},
        {"6 bottom-left", {4, 196}, {-12, 18}, {88, 100, 312, 218}},
        {"7 bottom-right", {296, 196}, {10, 10}, {100, 100, 310, 210}},
        {"no handle: no title bar, no move", {150, 100}, {40, 40}, {100, 100, 300, 200}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.handle);
        // A new window for each row, as the expected geometry counts from (100, 100, 300, 200).
        Scene scene;
        ASSERT_TRUE(scene.exposed);
        press(&scene.window, row.pressAt);
        // The drag is a single jump. Once a left or top handle has moved the window, the same
        // local position would be another point on the screen.
        hover(&scene.window, row.pressAt + row.by);
        EXPECT_EQ(scene.window.geometry(), row.geometry);
        release(&scene.window, row.pressAt + row.by);
    }
}

TEST(FramelessWidgetTest, LeftAndTopHandlesStopAtTheMinimumSize)
{
    Scene scene;
    ASSERT_TRUE(scene.exposed);
    scene.window.setMinimumSize(280, 190);

    // Handle 0 dragged right: 300 - 30 would be below 280, nothing changes.
    press(&scene.window, {4, 100});
    hover(&scene.window, {34, 100});
    EXPECT_EQ(scene.window.geometry(), QRect(100, 100, 300, 200));
    // The refused step did not end the drag, and the offset still counts from the press: 19 - 4 =
    // 15 gives left 115 and width 285.
    hover(&scene.window, {19, 100});
    EXPECT_EQ(scene.window.geometry(), QRect(115, 100, 285, 200));
    release(&scene.window, {19, 100});

    // Handle 2 dragged down past the minimum height.
    press(&scene.window, {150, 4});
    // 200 - 20 = 180 is below 190. The step is dropped as a whole and not cut down to the minimum.
    hover(&scene.window, {150, 24});
    EXPECT_EQ(scene.window.geometry(), QRect(115, 100, 285, 200));
    release(&scene.window, {150, 24});
}

TEST(FramelessWidgetTest, TitleBarMovesTheWidget)
{
    struct Row {
        const char *what;
        bool withTitleBar;
        bool moveEnable;
        QPoint pressAt;
        QPoint expected;
    };
    const Row rows[] = {
        {"title bar", true, true, {50, 15}, {120, 115}},
        {"move disabled", true, false, {50, 15}, {100, 100}},
        {"below the title bar", true, true, {50, 100}, {100, 100}},
        {"no title bar", false, true, {50, 15}, {100, 100}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Scene scene(row.withTitleBar);
        ASSERT_TRUE(scene.exposed);
        scene.frameless.setMoveEnable(row.moveEnable);
        press(&scene.window, row.pressAt);
        // The offset is added to the window's position: (100, 100) becomes (120, 115).
        hover(&scene.window, row.pressAt + QPoint(20, 15));
        EXPECT_EQ(scene.window.pos(), row.expected);
        release(&scene.window, row.pressAt);
        // After the release nothing follows the pointer.
        hover(&scene.window, row.pressAt + QPoint(60, 60));
        EXPECT_EQ(scene.window.pos(), row.expected);
    }
}

TEST(FramelessWidgetTest, CursorFollowsTheHandleAndReleaseRestoresTheArrow)
{
    Scene scene;
    ASSERT_TRUE(scene.exposed);
    struct Row {
        QPoint pos;
        Qt::CursorShape shape;
    };
    // The last point lies on no handle and follows one that set a diagonal cursor, so it also
    // shows that leaving a handle brings the arrow back.
    const Row rows[] = {
        {{3, 100}, Qt::SizeHorCursor},   {{296, 100}, Qt::SizeHorCursor}, {{150, 3}, Qt::SizeVerCursor},
        {{150, 196}, Qt::SizeVerCursor}, {{3, 3}, Qt::SizeFDiagCursor},   {{296, 196}, Qt::SizeFDiagCursor},
        {{296, 3}, Qt::SizeBDiagCursor}, {{3, 196}, Qt::SizeBDiagCursor}, {{150, 100}, Qt::ArrowCursor},
    };
    for (const Row &row : rows) {
        hover(&scene.window, row.pos);
        EXPECT_EQ(scene.window.cursor().shape(), row.shape) << row.pos.x() << "," << row.pos.y();
    }

    // Gives the window a resize cursor first; otherwise the arrow after the release would prove
    // nothing.
    hover(&scene.window, {3, 100});
    press(&scene.window, {3, 100});
    release(&scene.window, {3, 100});
    EXPECT_EQ(scene.window.cursor().shape(), Qt::ArrowCursor);

    // Resizing off: no cursor changes and no resizing.
    scene.frameless.setResizeEnable(false);
    hover(&scene.window, {3, 100});
    EXPECT_EQ(scene.window.cursor().shape(), Qt::ArrowCursor);
    press(&scene.window, {3, 100});
    // With resizing on, this would move the left side by 23 pixels.
    hover(&scene.window, {-20, 100});
    EXPECT_EQ(scene.window.geometry(), QRect(100, 100, 300, 200));
}

TEST(FramelessWidgetTest, HandlesFollowResizesAndPadding)
{
    Scene scene;
    ASSERT_TRUE(scene.exposed);
    scene.frameless.setPadding(20);
    scene.window.resize(400, 250);  // handles are laid out again on each resize
    QCoreApplication::processEvents();
    // 10 pixels from the right edge: inside the new padding of 20 but outside a padding of 8, so
    // the press needs both the new width and the new padding.
    press(&scene.window, {390, 125});  // handle 1 of the wider window
    hover(&scene.window, {400, 125});
    EXPECT_EQ(scene.window.geometry(), QRect(100, 100, 410, 250));
    release(&scene.window, {400, 125});
}

}  // namespace
