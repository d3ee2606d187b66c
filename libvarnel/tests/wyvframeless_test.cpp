/*
 * Runs the same checks on a frameless dialog, widget and main window: which presses start a system
 * resize or move, which cursor the edges show, and how flags and margins behave. Scene builds one
 * 300 x 200 window with a title bar and controls, and press() sends a click through its native
 * window, so a scene must be shown first. A RecordingSeam collects the resize and move requests,
 * and take() hands them over as text after a press. The last test works on the core object
 * directly, without showing a window.
 */
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "offscreen_application.h"
#include "recordingseam.h"
#include "testgui/windowstatereports.h"
#include "wyvframelesscore.h"
#include "wyvframelessdialog.h"
#include "wyvframelesswidget.h"
#include "wyvframelesswindow.h"

namespace {

using varnel_test::RecordingSeam;
using varnel_test::resizeText;

// The caption calls are protected in two of the classes; tests reach them here.
template <typename Base>
class Exposed : public Base
{
public:
    using Base::Base;
    using Base::addIgnoreWidget;
    using Base::setTitleBar;
};

// The widget to put the content on: the main window's central widget.
template <typename W>
QWidget *contentOf(W &window)
{
    // This has to be if constexpr, since setCentralWidget does not exist in the other two classes
    // and would not compile there. The main window takes ownership of the new widget.
    if constexpr (std::is_base_of_v<QMainWindow, W>) {
        auto *central = new QWidget;
        window.setCentralWidget(central);
        return central;
    } else {
        return &window;
    }
}

// A 300 x 200 window; title bar (0, 0, 300, 30) with an ignored label at
// (10, 5, 80, 20) that has a child of its own at its top-left (10 x 10), and a
// button at (250, 3, 40, 24).
template <typename W>
struct Scene {
    // Owns the rest: the raw pointers below are children in its widget tree and die with it.
    Exposed<W> window;
    QWidget *title = nullptr;
    QLabel *label = nullptr;
    QLabel *labelChild = nullptr;
    QPushButton *button = nullptr;

    Scene()
    {
        QWidget *content = contentOf(window);
        title = new QWidget(content);
        title->setGeometry(0, 0, 300, 30);
        label = new QLabel(QStringLiteral("Title"), title);
        label->setGeometry(10, 5, 80, 20);
        labelChild = new QLabel(label);
        labelChild->setGeometry(0, 0, 10, 10);
        button = new QPushButton(QStringLiteral("X"), title);
        button->setGeometry(250, 3, 40, 24);
        window.setTitleBar(title);
        window.addIgnoreWidget(label);
        window.resize(300, 200);
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    QWindow *handle() { return window.windowHandle(); }

    // The events enter at the QWindow, so Qt picks the child widget under pos as it does for real
    // input. windowHandle() is null until the native window is created, hence show() first. The
    // release follows at once so that no button stays down for the next press.
    void press(QPoint pos)
    {
        QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, pos);
        QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, pos);
    }
};

template <typename W>
class WyvFramelessTest : public ::testing::Test
{
};

using WindowTypes = ::testing::Types<WyvFramelessDialog, WyvFramelessWidget, WyvFramelessWindow>;
TYPED_TEST_SUITE(WyvFramelessTest, WindowTypes);

TYPED_TEST(WyvFramelessTest, ConstructionFlagsAndResizeableSwitch)
{
    Scene<TypeParam> scene;
    const int frameless = int(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    // Window 0x1, frameless 0x800 and system menu 0x2000 add up to 0x2801.
    EXPECT_EQ(frameless, 0x2801);
    EXPECT_EQ(int(scene.window.windowFlags()) & frameless, frameless);
    EXPECT_TRUE(scene.window.isResizeable());
    // The maximise hint is not required of a fresh dialog; after setResizeable(true) below it is
    // expected of all three classes.
    if (!std::is_same_v<TypeParam, WyvFramelessDialog>) {
        EXPECT_TRUE(scene.window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    }

    ASSERT_TRUE(scene.show());
    scene.window.setResizeable(false);
    EXPECT_FALSE(scene.window.isResizeable());
    EXPECT_FALSE(scene.window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(scene.window.isVisible());  // the flag change does not hide it
    scene.window.setResizeable(true);
    EXPECT_TRUE(scene.window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(scene.window.isVisible());
    EXPECT_EQ(int(scene.window.windowFlags()) & frameless, frameless);

    // Changing window flags hides a widget in Qt, so the switch has to show a visible window
    // again, yet must leave a hidden one hidden.
    scene.window.hide();
    scene.window.setResizeable(false);
    EXPECT_FALSE(scene.window.isVisible());
}

TYPED_TEST(WyvFramelessTest, EdgePressesStartASystemResize)
{
    // Built before the scene and so destroyed after it, which keeps the recorder alive for the
    // window's whole life.
    RecordingSeam seam;
    Scene<TypeParam> scene;
    ASSERT_TRUE(scene.show());
    struct Row {
        QPoint pos;
        QString expected;
    };
    // The default band is 5 pixels: x = 0 to 4 is the left edge and 5 is not. The last column is
    // 299 and the last row 199, so 297 lies in the right band (295 to 299) and 197 in the bottom
    // one (195 to 199). A point in two bands gives a corner with both edges.
    const Row rows[] = {
        {{0, 100}, resizeText(Qt::LeftEdge)},
        {{4, 100}, resizeText(Qt::LeftEdge)},
        {{5, 100}, ""},
        {{299, 100}, resizeText(Qt::RightEdge)},
        {{150, 0}, resizeText(Qt::TopEdge)},  // the band wins over the title bar
        {{150, 199}, resizeText(Qt::BottomEdge)},
        {{2, 2}, resizeText(Qt::TopEdge | Qt::LeftEdge)},
        {{297, 2}, resizeText(Qt::TopEdge | Qt::RightEdge)},
        {{2, 197}, resizeText(Qt::BottomEdge | Qt::LeftEdge)},
        {{297, 197}, resizeText(Qt::BottomEdge | Qt::RightEdge)},
        {{150, 100}, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(row.pos.x()).arg(row.pos.y()).toStdString());
        scene.press(row.pos);
        EXPECT_EQ(seam.take(), row.expected);
    }
    // The calls go to the window's own native window.
    scene.press({0, 100});
    ASSERT_EQ(seam.calls.size(), 1);
    EXPECT_EQ(seam.calls.at(0).window, scene.handle());
}

TYPED_TEST(WyvFramelessTest, TitleBarDragsExceptItsControls)
{
    RecordingSeam seam;
    Scene<TypeParam> scene;
    ASSERT_TRUE(scene.show());
    QSignalSpy clicked(scene.button, &QPushButton::clicked);

    scene.press({150, 15});  // bare title bar
    EXPECT_EQ(seam.take(), "move");
    scene.press({50, 15});  // the ignored label
    EXPECT_EQ(seam.take(), "move");
    // (14, 9) is (4, 4) within the label, so inside its 10 x 10 child. Registration goes by the
    // exact widget hit; a registered parent does not cover its children.
    scene.press({14, 9});  // the label's own child, not registered
    EXPECT_EQ(seam.take(), "");
    scene.window.addIgnoreWidget(scene.labelChild);
    scene.press({14, 9});
    EXPECT_EQ(seam.take(), "move");

    QTest::mouseClick(scene.handle(), Qt::LeftButton, Qt::NoModifier, {270, 15});
    EXPECT_EQ(seam.take(), "");
    EXPECT_EQ(clicked.count(), 1);

    // Right button presses are the window's own.
    QTest::mousePress(scene.handle(), Qt::RightButton, Qt::NoModifier, {150, 15});
    QTest::mouseRelease(scene.handle(), Qt::RightButton, Qt::NoModifier, {150, 15});
    EXPECT_EQ(seam.take(), "");

    // Not resizeable: no edge codes, the caption still drags.
    scene.window.setResizeable(false);
    scene.press({0, 100});
    EXPECT_EQ(seam.take(), "");
    // y = 1 was in the top band; with the bands off, the title bar gets the press.
    scene.press({150, 1});
    EXPECT_EQ(seam.take(), "move");
}

TYPED_TEST(WyvFramelessTest, DestroyedTitleBarNoLongerDrags)
{
    RecordingSeam seam;
    Scene<TypeParam> scene;
    ASSERT_TRUE(scene.show());
    // Takes the label, its child and the button along, so scene.label, scene.labelChild and
    // scene.button must not be used after this.
    delete scene.title;
    scene.press({150, 15});
    EXPECT_EQ(seam.take(), "");
    scene.press({0, 100});  // the edges still resize
    EXPECT_EQ(seam.take(), resizeText(Qt::LeftEdge));

    // Replacing the title bar, then clearing it.
    QWidget *other = new QWidget(&scene.window);
    // A child added to a visible window stays hidden until it is shown. The drag expected at (150,
    // 110) thus depends on the geometry, y = 100 to 129, and not on visibility.
    other->setGeometry(0, 100, 300, 30);
    scene.window.setTitleBar(other);
    scene.press({150, 110});
    EXPECT_EQ(seam.take(), "move");
    scene.window.setTitleBar(nullptr);
    scene.press({150, 110});
    EXPECT_EQ(seam.take(), "");
}

TYPED_TEST(WyvFramelessTest, FixedWidthAndBandWidth)
{
    RecordingSeam seam;
    Scene<TypeParam> scene;
    ASSERT_TRUE(scene.show());
    // Equal minimum and maximum widths leave nothing to resize sideways, so the left edge goes
    // dead and a corner keeps only its vertical part.
    scene.window.setFixedWidth(300);
    scene.press({0, 100});
    EXPECT_EQ(seam.take(), "");
    scene.press({1, 1});  // a corner needs both axes
    EXPECT_EQ(seam.take(), resizeText(Qt::TopEdge));
    scene.press({150, 199});
    EXPECT_EQ(seam.take(), resizeText(Qt::BottomEdge));
    scene.window.setMinimumWidth(0);
    scene.window.setMaximumWidth(QWIDGETSIZE_MAX);

    // Widths below 1 act as 1: x = 0 is still an edge and x = 1 is not. With 12, further down, the
    // last edge column is 11.
    for (int band : {0, -3}) {
        scene.window.setResizeableAreaWidth(band);
        scene.press({0, 100});
        EXPECT_EQ(seam.take(), resizeText(Qt::LeftEdge)) << band;
        scene.press({1, 100});
        EXPECT_EQ(seam.take(), "") << band;
    }
    scene.window.setResizeableAreaWidth(12);
    scene.press({11, 100});
    EXPECT_EQ(seam.take(), resizeText(Qt::LeftEdge));
}

TYPED_TEST(WyvFramelessTest, HoverShowsTheResizeCursor)
{
    Scene<TypeParam> scene;
    ASSERT_TRUE(scene.show());
    struct Row {
        QPoint pos;
        Qt::CursorShape shape;
    };
    const Row rows[] = {
        {{1, 100}, Qt::SizeHorCursor},   {{298, 100}, Qt::SizeHorCursor}, {{150, 1}, Qt::SizeVerCursor},
        {{150, 198}, Qt::SizeVerCursor}, {{1, 1}, Qt::SizeFDiagCursor},   {{298, 198}, Qt::SizeFDiagCursor},
        {{298, 1}, Qt::SizeBDiagCursor}, {{1, 198}, Qt::SizeBDiagCursor},
    };
    for (const Row &row : rows) {
        QTest::mouseMove(scene.handle(), row.pos);
        EXPECT_EQ(scene.window.cursor().shape(), row.shape) << row.pos.x() << "," << row.pos.y();
    }
    QTest::mouseMove(scene.handle(), {150, 100});
    EXPECT_EQ(scene.window.cursor().shape(), Qt::ArrowCursor);

    // A cursor of the owner's comes back after the edge.
    scene.window.setCursor(Qt::CrossCursor);
    QTest::mouseMove(scene.handle(), {1, 100});
    EXPECT_EQ(scene.window.cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(scene.handle(), {150, 100});
    EXPECT_EQ(scene.window.cursor().shape(), Qt::CrossCursor);
}

TYPED_TEST(WyvFramelessTest, MarginsStayTheOwnersInEveryState)
{
    Scene<TypeParam> scene;
    scene.window.setContentsMargins(4, 5, 6, 7);
    const QMargins owner(4, 5, 6, 7);
    const auto check = [&](const char *state) {
        SCOPED_TRACE(state);
        EXPECT_EQ(scene.window.contentsMargins(), owner);
        // contentsMargins is not virtual in QWidget, so the cast reads the margins as Qt's own
        // code sees them, even if the class declares its own version.
        EXPECT_EQ(static_cast<QWidget &>(scene.window).contentsMargins(), owner);  // no frame added here
        EXPECT_EQ(scene.window.contentsRect(), static_cast<QWidget &>(scene.window).contentsRect());
        int l = 0, t = 0, r = 0, b = 0;
        scene.window.getContentsMargins(&l, &t, &r, &b);
        EXPECT_EQ(QMargins(l, t, r, b), owner);
        int onlyTop = 0;
        scene.window.getContentsMargins(nullptr, &onlyTop, nullptr, nullptr);
        EXPECT_EQ(onlyTop, 5);
    };
    check("hidden");
    ASSERT_TRUE(scene.show());
    check("normal");
    // Each state is checked once the window system has reported it.
    testgui::WindowStateReports reports(scene.handle());
    const auto reported = [] { return true; };
    ASSERT_TRUE(reports.step([&] { scene.window.showMaximized(); }, reported));
    check("maximised");
    ASSERT_TRUE(reports.step([&] { scene.window.showFullScreen(); }, reported));
    check("full screen");
    ASSERT_TRUE(reports.step([&] { scene.window.showNormal(); }, reported));
    check("restored");
    scene.window.setContentsMargins(QMargins(1, 2, 3, 4));
    EXPECT_EQ(scene.window.contentsMargins(), QMargins(1, 2, 3, 4));
}

TEST(WyvFramelessCoreTest, IgnoreListKeepsOneEntryPerWidget)
{
    QWidget window;
    auto *label = new QLabel(&window);
    WyvFramelessCore core(&window);
    core.addIgnoreWidget(label);
    core.addIgnoreWidget(label);
    core.addIgnoreWidget(nullptr);
    EXPECT_EQ(core.ignoreWidgets.size(), 1);
    auto *other = new QLabel(&window);
    core.addIgnoreWidget(other);
    EXPECT_EQ(core.ignoreWidgets.size(), 2);
    delete label;  // the entry goes null and is skipped
    EXPECT_EQ(core.ignoreWidgets.at(0), nullptr);
    // With the window as its own title bar, (5, 5) falls on the caption, where the ignore list
    // with its null entry matters.
    core.titleBar = &window;
    EXPECT_NO_FATAL_FAILURE(core.hitTest(QPoint(5, 5)));

    core.setResizeableAreaWidth(-7);
    EXPECT_EQ(core.resizeableAreaWidth, 1);
    core.setResizeableAreaWidth(9);
    EXPECT_EQ(core.resizeableAreaWidth, 9);
}

}  // namespace
