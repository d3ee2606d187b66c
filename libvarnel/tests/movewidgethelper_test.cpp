/*
 * Sends synthetic mouse events to widgets under a MoveWidgetHelper and checks where they come to
 * rest. The Scene fixture supplies a 300x200 container and a 100x50 tile at (50, 20); a test binds
 * a widget with setWidget and then calls drag, which builds its press, moves and release on send.
 * Expected positions are the start position plus the last offset, clamped to the container where
 * one applies.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "movewidgethelper.h"
#include "offscreen_application.h"
#include "support/mouseevents.h"

namespace {

// Counts the mouse events that reach the widget itself: the helper must let
// every one through.
class Tile : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;
    int moves = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void mouseMoveEvent(QMouseEvent *) override { ++moves; }
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
};

void send(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    // A move names no causing button but still lists the dragging one as held, while a release
    // lists none as held. This matches what Qt reports for real events.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    varnel_test::sendMouse(w, type, pos, type == QEvent::MouseMove ? Qt::NoButton : button, buttons);
}

// Press at `grab` in the widget, move the pointer by each offset in turn
// (relative to where it was pressed), release. The widget moves under the
// pointer, so the local positions of the events shift back by its movement.
void drag(QWidget *w, QPoint grab, const std::vector<QPoint> &offsets, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint start = w->pos();
    // Example: pressed at (10, 10) and already moved by (10, 5), the widget gets the offset (30,
    // 40) as local (30, 45), because the pointer has gained only (20, 35) on it.
    const auto local = [&](QPoint offset) { return grab + offset - (w->pos() - start); };
    send(w, QEvent::MouseButtonPress, grab, button);
    for (const QPoint &offset : offsets)
        send(w, QEvent::MouseMove, local(offset), button);
    // The release reuses the last offset, so the list must not be empty.
    send(w, QEvent::MouseButtonRelease, local(offsets.back()), button);
}

// Members are destroyed in reverse order, so the helper goes while the widgets still exist. The
// tile is a child of the container, which deletes it.
struct Scene {
    QWidget container;
    Tile *tile = new Tile(&container);
    MoveWidgetHelper helper;

    Scene()
    {
        container.resize(300, 200);
        // Inside the container x can run from 0 to 300 - 100 = 200 and y from 0 to 200 - 50 = 150.
        tile->setGeometry(50, 20, 100, 50);
    }
};

TEST(MoveWidgetHelperTest, KeepsTheWidgetInsideItsContainer)
{
    struct Row {
        const char *what;
        std::vector<QPoint> offsets;
        QPoint end;
    };
    // Offsets count from the press and do not add up: "inside" ends at (50 + 30, 20 + 40). "top
    // edge" overshoots by one pixel, 20 - 21 = -1, and must stop at 0.
    const Row rows[] = {
        {"inside", {{10, 5}, {30, 40}}, {80, 60}},
        {"right edge", {{100, 0}, {400, 0}}, {200, 20}},
        {"left edge", {{-20, 0}, {-500, 0}}, {0, 20}},
        {"bottom edge", {{0, 500}}, {50, 150}},
        {"top edge", {{0, -21}}, {50, 0}},
        {"corner", {{-900, 900}}, {0, 150}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Scene scene;
        scene.helper.setWidget(scene.tile);
        drag(scene.tile, {10, 10}, row.offsets);
        EXPECT_EQ(scene.tile->pos(), row.end);
    }
}

TEST(MoveWidgetHelperTest, RightEdgeStopsAt200ThenLeftEdgeAt0)
{
    Scene scene;
    scene.helper.setWidget(scene.tile, &scene.container);
    // The steps ask for x = 130, 210 and 290, and the last two stop at 200. The second drag starts
    // there and asks for 100, then -100. Together that is 3 + 2 = 5 moves.
    drag(scene.tile, {10, 10}, {{80, 0}, {160, 0}, {240, 0}});
    EXPECT_EQ(scene.tile->x(), 200);
    drag(scene.tile, {10, 10}, {{-100, 0}, {-300, 0}});
    EXPECT_EQ(scene.tile->x(), 0);
    // Every event went on to the widget.
    EXPECT_EQ(scene.tile->presses, 2);
    EXPECT_EQ(scene.tile->moves, 5);
    EXPECT_EQ(scene.tile->releases, 2);
}

TEST(MoveWidgetHelperTest, WithoutInControlTheWidgetLeavesTheContainer)
{
    Scene scene;
    scene.helper.setWidget(scene.tile);
    scene.helper.setInControl(false);
    drag(scene.tile, {10, 10}, {{400, -100}});
    EXPECT_EQ(scene.tile->pos(), QPoint(450, -80));
}

TEST(MoveWidgetHelperTest, ButtonsThatStartADrag)
{
    struct Row {
        bool leftButtonOnly;
        Qt::MouseButton button;
        bool drags;
    };
    const Row rows[] = {
        {true, Qt::LeftButton, true},
        {true, Qt::RightButton, false},
        {true, Qt::MiddleButton, false},
        {false, Qt::RightButton, true},
        {false, Qt::LeftButton, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("left only %1, button %2").arg(row.leftButtonOnly).arg(int(row.button)).toStdString());
        Scene scene;
        scene.helper.setWidget(scene.tile);
        scene.helper.setLeftButton(row.leftButtonOnly);
        drag(scene.tile, {10, 10}, {{20, 10}}, row.button);
        EXPECT_EQ(scene.tile->pos(), row.drags ? QPoint(70, 30) : QPoint(50, 20));
        EXPECT_EQ(scene.tile->presses, 1);  // not consumed either way
    }
}

TEST(MoveWidgetHelperTest, PressOutsideTheWidgetAndMovesAfterReleaseDoNothing)
{
    Scene scene;
    scene.helper.setWidget(scene.tile);
    // The press is delivered to the tile but its x of -5 lies outside the tile's rectangle, so no
    // drag may start.
    drag(scene.tile, {-5, 10}, {{30, 30}});
    EXPECT_EQ(scene.tile->pos(), QPoint(50, 20));

    drag(scene.tile, {10, 10}, {{5, 5}});
    EXPECT_EQ(scene.tile->pos(), QPoint(55, 25));
    // This move still lists the left button as held. Only the earlier release tells the helper
    // that the drag is over.
    send(scene.tile, QEvent::MouseMove, {60, 60});
    EXPECT_EQ(scene.tile->pos(), QPoint(55, 25));
}

TEST(MoveWidgetHelperTest, OneWidgetPerHelper)
{
    Scene scene;
    // Declared after the scene, so it is destroyed first and leaves its parent before the
    // container deletes its remaining children.
    Tile other(&scene.container);
    other.setGeometry(0, 0, 40, 40);
    scene.helper.setWidget(scene.tile);
    scene.helper.setWidget(&other);
    scene.helper.setWidget(&other, &scene.container);
    drag(&other, {5, 5}, {{30, 30}});
    // The helper keeps the first widget it was given, so both later calls for this one had no
    // effect.
    EXPECT_EQ(other.pos(), QPoint(0, 0));
    drag(scene.tile, {10, 10}, {{5, 5}});
    EXPECT_EQ(scene.tile->pos(), QPoint(55, 25));

    // The two-argument form still supplies a container that was missing.
    QWidget loose;
    loose.resize(100, 50);
    MoveWidgetHelper late;
    late.setWidget(&loose, nullptr);
    // The widget argument is ignored here, but the container is taken. The loose widget, which
    // started without one, now stops at (300 - 100, 200 - 50).
    late.setWidget(&other, &scene.container);
    drag(&loose, {10, 10}, {{500, 500}});
    EXPECT_EQ(loose.pos(), QPoint(200, 150));
}

TEST(MoveWidgetHelperTest, NoContainerMeansNoClamping)
{
    QWidget loose;
    loose.resize(100, 50);
    MoveWidgetHelper helper;
    helper.setWidget(&loose);  // no parent: no container
    drag(&loose, {10, 10}, {{-50, -30}});
    EXPECT_EQ(loose.pos(), QPoint(-50, -30));
}

TEST(MoveWidgetHelperTest, WidgetAndContainerMayGoFirst)
{
    auto *container = new QWidget;
    container->resize(300, 200);
    auto *tile = new QWidget(container);
    tile->resize(100, 50);
    MoveWidgetHelper helper;
    helper.setWidget(tile);
    // Takes the tile along as its child, so the helper loses its widget and its container at once.
    delete container;
    QWidget next;
    helper.setWidget(&next);  // the old widget is gone, a new one may be set
    next.resize(10, 10);
    drag(&next, {1, 1}, {{7, 3}});
    EXPECT_EQ(next.pos(), QPoint(7, 3));
}

}  // namespace
