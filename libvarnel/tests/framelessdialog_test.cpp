/*
 * Runs the same tests against the frameless dialog and the frameless main window, checking which
 * part of the window answers a mouse press as a resize edge, as a caption or not at all. Synthetic
 * presses go to the native window, and a recording seam turns the request that follows into text,
 * which take() hands back for comparison. A window has to be shown before it is pressed, because
 * its native handle is needed.
 */
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "framelessdialog.h"
#include "framelessmainwindow.h"
#include "offscreen_application.h"
#include "recordingseam.h"
#include "testgui/windowstatereports.h"

namespace {

using varnel_test::RecordingSeam;
using varnel_test::resizeText;

// nativeEvent is protected; the tests ask it directly.
template <typename Base>
class Exposed : public Base
{
public:
    using Base::Base;
    using Base::nativeEvent;
};

// A 400 x 300 window with a title bar (0, 0, 400, 30) holding a button at
// (350, 3, 40, 24).
template <typename W>
struct Scene {
    // Declared before its children, since members are built in declaration order and both need a
    // parent that already exists. The window owns them through Qt's parent chain, so nothing here
    // deletes them.
    Exposed<W> window;
    QWidget *title = new QWidget(&window);
    QPushButton *button = new QPushButton(QStringLiteral("X"), title);

    Scene()
    {
        title->setGeometry(0, 0, 400, 30);
        button->setGeometry(350, 3, 40, 24);
        window.setTitleBar(title);
        window.resize(400, 300);
    }
    bool show()
    {
        window.showNormal();
        return QTest::qWaitForWindowExposed(&window);
    }
    void press(QPoint pos)
    {
        // Positions are relative to the whole window, not to the title bar. The release follows at
        // once so that no button stays down for the next probe.
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, pos);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, pos);
    }
};

template <typename W>
class FramelessWindowTest : public ::testing::Test
{
};

using WindowTypes = ::testing::Types<FramelessDialog, FramelessMainWindow>;
TYPED_TEST_SUITE(FramelessWindowTest, WindowTypes);

TYPED_TEST(FramelessWindowTest, Construction)
{
    Scene<TypeParam> scene;
    EXPECT_TRUE(scene.window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(scene.window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(scene.window.testAttribute(Qt::WA_Mapped));
    ASSERT_TRUE(scene.show());
    EXPECT_TRUE(scene.window.testAttribute(Qt::WA_Mapped));

    // Only the window system's own messages are looked at; none come here.
    long result = 0;
    int message = 0;
    EXPECT_FALSE(scene.window.nativeEvent("xcb_generic_event_t", &message, &result));
    EXPECT_FALSE(scene.window.nativeEvent("NSEvent", &message, &result));
}

TYPED_TEST(FramelessWindowTest, PaddingBandsAndCaption)
{
    // Declared before the scene, so it outlives the window, which is destroyed first.
    RecordingSeam seam;
    Scene<TypeParam> scene;
    ASSERT_TRUE(scene.show());
    QSignalSpy clicked(scene.button, &QPushButton::clicked);
    struct Row {
        QPoint pos;
        QString expected;
    };
    // The last two rows pin the default band: in a window 400 wide, x = 393 is still the right
    // edge and 392 is not, so the band covers the seven pixels 393 to 399.
    const Row rows[] = {
        {{3, 3}, resizeText(Qt::TopEdge | Qt::LeftEdge)},
        {{3, 100}, resizeText(Qt::LeftEdge)},
        {{100, 3}, resizeText(Qt::TopEdge)},  // under the title bar: the edge, not the caption
        {{100, 15}, "move"},
        {{100, 100}, ""},
        {{396, 296}, resizeText(Qt::BottomEdge | Qt::RightEdge)},
        {{393, 150}, resizeText(Qt::RightEdge)},
        {{392, 150}, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(row.pos.x()).arg(row.pos.y()).toStdString());
        scene.press(row.pos);
        EXPECT_EQ(seam.take(), row.expected);
    }

    // A control on the title bar gives no caption answer and works.
    QTest::mouseClick(scene.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, {370, 15});
    EXPECT_EQ(seam.take(), "");
    // The spy was set before the table ran, so a count of one also shows that no earlier press
    // reached the button.
    EXPECT_EQ(clicked.count(), 1);

    // x = 15 lies outside the default band but inside one of 20.
    scene.window.setPadding(20);
    scene.press({15, 150});
    EXPECT_EQ(seam.take(), resizeText(Qt::LeftEdge));
    // With resizing off, the corner at (3, 3) falls through to the title bar beneath it, while (3,
    // 150) has nothing beneath it to answer.
    scene.window.setResizeEnable(false);
    scene.press({3, 3});
    EXPECT_EQ(seam.take(), "move");
    scene.press({3, 150});
    EXPECT_EQ(seam.take(), "");
}

TYPED_TEST(FramelessWindowTest, MaximisedWindowAnswersNoEdgesUntilRestored)
{
    RecordingSeam seam;
    Scene<TypeParam> scene;
    ASSERT_TRUE(scene.show());
    QSignalSpy changed(&scene.window, &TypeParam::windowStateChange);
    // Each step waits for the window system's report of its state.
    testgui::WindowStateReports reports(scene.window.windowHandle());
    // Adds no condition of its own to the wait.
    const auto reported = [] { return true; };

    ASSERT_TRUE(reports.step([&] { scene.window.showMaximized(); }, reported));
    ASSERT_GE(changed.count(), 1);
    EXPECT_TRUE(changed.last().at(0).toBool());
    scene.press({3, 150});
    EXPECT_EQ(seam.take(), "");
    scene.press({100, 15});
    EXPECT_EQ(seam.take(), "move");

    ASSERT_TRUE(reports.step([&] { scene.window.showNormal(); }, reported));
    // The last recorded value was true, so reading false here proves that restoring sent a new
    // signal.
    EXPECT_FALSE(changed.last().at(0).toBool());
    scene.press({3, 150});
    EXPECT_EQ(seam.take(), resizeText(Qt::LeftEdge));

    // Minimised counts as "not normal" too.
    ASSERT_TRUE(reports.step([&] { scene.window.showMinimized(); }, reported));
    EXPECT_TRUE(changed.last().at(0).toBool());
}

TYPED_TEST(FramelessWindowTest, NoTitleBarNoCaption)
{
    RecordingSeam seam;
    Exposed<TypeParam> window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // y = 10 is below the top band, where a title bar would have answered "move"; y = 2 shows that
    // edges work without one.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, {100, 10});
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, {100, 10});
    EXPECT_EQ(seam.take(), "");
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, {100, 2});
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, {100, 2});
    EXPECT_EQ(seam.take(), resizeText(Qt::TopEdge));
}

}  // namespace
