/*
 * Drives QUIWidget through its public calls and its named child widgets, and checks the settings,
 * title bar buttons, geometry and hosted main widget. The typical path is to fill a QUIWidgetData,
 * pass it to setWidgetData, show the shell, wait until it is exposed, then click or send events
 * and read the state back. Children are found by object name, so those names are part of what is
 * tested. The two Xvfb tests at the end form a pair: one starts this test program again on a
 * virtual X server, and the disabled one runs there and saves the picture that the first then
 * reads.
 */
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include "helper/quihelper.h"
#include "offscreen_application.h"
#include "quiwidget.h"
#include "recordingseam.h"
#include "testgui/windowstatereports.h"
#include "testgui/xvfbchild.h"

namespace {

using varnel_test::RecordingSeam;

// Searches all levels below the shell, as findChild is recursive by default. The result is null
// when the name or the type does not match, and most callers use it without a check, so pass a
// name the form really has.
template <typename T = QWidget>
T *part(QUIWidget &shell, const char *name)
{
    return shell.findChild<T *>(QString::fromLatin1(name));
}

// Without a position mouseClick hits the centre of the button. Looking the part up as
// QAbstractButton covers both QToolButton and QPushButton.
void click(QUIWidget &shell, const char *button)
{
    QTest::mouseClick(part<QAbstractButton>(shell, button), Qt::LeftButton);
}

TEST(QUIWidgetDataTest, Defaults)
{
    const QUIWidgetData data;
    EXPECT_EQ(data.title, QStringLiteral("自定义窗体"));
    EXPECT_EQ(data.titleHeight, 28);
    // 0x81 is Qt::AlignLeft (0x01) with Qt::AlignVCenter (0x80), the pair that the title label is
    // checked for further down.
    EXPECT_EQ(int(data.titleAlignment), 0x81);
    EXPECT_EQ(data.btnWidth, 30);
    EXPECT_EQ(data.btnHeight, 30);
    EXPECT_EQ(data.iconSize, 15);
    EXPECT_FALSE(data.btnMenuVisible);
    EXPECT_FALSE(data.btnMinVisible);
    EXPECT_FALSE(data.btnMaxVisible);
    EXPECT_TRUE(data.btnCloseVisible);
    EXPECT_FALSE(data.minHide);
    EXPECT_TRUE(data.closeAll);
    EXPECT_TRUE(data.reserved);
    EXPECT_FALSE(data.onTop);
    EXPECT_TRUE(data.modal);
    EXPECT_FALSE(data.sizeGrip);
}

TEST(QUIWidgetTest, FormPartsCarryTheirNamesAndProperties)
{
    QUIWidget shell;
    EXPECT_EQ(shell.objectName(), QStringLiteral("QUIWidget"));
    for (const char *name : {"gridLayout_2", "gridLayout", "horizontalLayout_2", "verticalLayout_2"})
        EXPECT_NE(shell.findChild<QLayout *>(QString::fromLatin1(name)), nullptr) << name;
    for (const char *name : {"widget", "QUIWidgetTitle", "QUIWidgetMain"})
        EXPECT_NE(part(shell, name), nullptr) << name;
    ASSERT_NE(part<QLabel>(shell, "QUILabIco"), nullptr);
    ASSERT_NE(part<QLabel>(shell, "QUILabTitle"), nullptr);
    ASSERT_NE(part<QToolButton>(shell, "btnMenu"), nullptr);
    for (const char *name : {"btnMenu_Min", "btnMenu_Max", "btnMenu_Close"}) {
        auto *button = part<QPushButton>(shell, name);
        // ASSERT ends the test here, before the next lines would call through a null pointer.
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isFlat()) << name;
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << name;
    }
    // Qt style sheets can select widgets by property value, so a changed value here would stop
    // such a rule from matching.
    EXPECT_EQ(part(shell, "btnMenu_Close")->property("class"), QVariant(QStringLiteral("close")));
    EXPECT_EQ(part<QToolButton>(shell, "btnMenu")->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(part(shell, "QUIWidgetTitle")->property("form"), QVariant(QStringLiteral("titleBar")));
    EXPECT_EQ(part(shell, "QUILabTitle")->property("form"), QVariant(QStringLiteral("titleBar")));
    EXPECT_TRUE(part(shell, "QUIWidgetMain")->styleSheet().contains(QStringLiteral("gboxSoftKey")));
    EXPECT_EQ(shell.sizeHint(), QSize(600, 450));
    EXPECT_EQ(shell.minimumSizeHint(), QSize(200, 150));
    EXPECT_FALSE(shell.isResizeable());
}

TEST(QUIWidgetTest, DefaultsShowOnlyTheCloseButtonModally)
{
    QUIWidget shell;
    EXPECT_EQ(part<QLabel>(shell, "QUILabTitle")->text(), QStringLiteral("自定义窗体"));
    EXPECT_EQ(shell.windowTitle(), QStringLiteral("自定义窗体"));
    EXPECT_EQ(shell.windowModality(), Qt::ApplicationModal);
    // The shell is never shown in this test, so isVisible would be false for every part. isHidden
    // reads the part's own state and still tells them apart.
    EXPECT_TRUE(part(shell, "btnMenu")->isHidden());
    EXPECT_TRUE(part(shell, "btnMenu_Min")->isHidden());
    EXPECT_TRUE(part(shell, "btnMenu_Max")->isHidden());
    EXPECT_FALSE(part(shell, "btnMenu_Close")->isHidden());
    EXPECT_TRUE(part(shell, "QUILabIco")->isHidden());
    EXPECT_EQ(part(shell, "QUIWidgetTitle")->height(), 28);
    EXPECT_EQ(part(shell, "QUIWidgetTitle")->maximumHeight(), 28);
    EXPECT_EQ(part<QLabel>(shell, "QUILabTitle")->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(part(shell, "btnMenu_Close")->maximumWidth(), 30);
    EXPECT_FALSE(shell.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(shell.isSizeGripEnabled());
}

TEST(QUIWidgetTest, SettingsAreApplied)
{
    QUIWidget shell;
    // Every value set below differs from its default, so a setting that setWidgetData ignored
    // would fail one of the checks.
    QUIWidgetData data;
    data.title = QStringLiteral("Device upgrade");
    data.titleHeight = 40;
    data.titleAlignment = Qt::AlignCenter;
    data.btnWidth = 44;
    data.btnMenuVisible = true;
    data.btnMinVisible = true;
    data.btnMaxVisible = true;
    data.btnCloseVisible = false;
    data.onTop = true;
    data.modal = false;
    data.sizeGrip = true;
    shell.setWidgetData(data);

    EXPECT_EQ(shell.windowTitle(), QStringLiteral("Device upgrade"));
    EXPECT_EQ(part(shell, "QUIWidgetTitle")->height(), 40);
    EXPECT_EQ(part<QLabel>(shell, "QUILabTitle")->alignment(), Qt::AlignCenter);
    for (const char *name : {"QUILabIco", "btnMenu", "btnMenu_Min", "btnMenu_Max", "btnMenu_Close"}) {
        // Equal minimum and maximum fix the width: the layout can neither shrink nor stretch these
        // parts.
        EXPECT_EQ(part(shell, name)->minimumWidth(), 44) << name;
        EXPECT_EQ(part(shell, name)->maximumWidth(), 44) << name;
    }
    EXPECT_FALSE(part(shell, "btnMenu")->isHidden());
    EXPECT_FALSE(part(shell, "btnMenu_Min")->isHidden());
    EXPECT_FALSE(part(shell, "btnMenu_Max")->isHidden());
    EXPECT_TRUE(part(shell, "btnMenu_Close")->isHidden());
    EXPECT_TRUE(part(shell, "QUILabIco")->isHidden());
    EXPECT_TRUE(shell.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(shell.windowModality(), Qt::NonModal);
    EXPECT_TRUE(shell.isSizeGripEnabled());

    // Applying the data a second time has to clear the window flag again, not only be able to set
    // it.
    data.onTop = false;
    shell.setWidgetData(data);
    EXPECT_FALSE(shell.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(QUIWidgetTest, CloseButton)
{
    // closeAll off: only the signal, the window stays.
    QUIWidget keep;
    QUIWidgetData data;
    data.closeAll = false;
    keep.setWidgetData(data);
    keep.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&keep));
    QSignalSpy closingKeep(&keep, &QUIWidget::closing);
    click(keep, "btnMenu_Close");
    EXPECT_EQ(closingKeep.count(), 1);
    EXPECT_TRUE(keep.isVisible());

    // closeAll on: the main widget and the shell close.
    QUIWidget shell;
    // Created without a parent on the heap: setMainWidget puts it under QUIWidgetMain, and it is
    // then deleted with the shell's children.
    auto *form = new QWidget;
    form->resize(200, 100);
    shell.setMainWidget(form);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    EXPECT_TRUE(form->isVisible());
    QSignalSpy closing(&shell, &QUIWidget::closing);
    click(shell, "btnMenu_Close");
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(shell.isVisible());
    // isHidden, not isVisible: a child of a closed window is never visible, so only its own hidden
    // state shows that the form was closed too.
    EXPECT_TRUE(form->isHidden());
}

TEST(QUIWidgetTest, MinimiseButtonHidesOrMinimises)
{
    for (bool minHide : {true, false}) {
        SCOPED_TRACE(minHide);
        QUIWidget shell;
        QUIWidgetData data;
        // Off by default, so the button has to be switched on before it can be clicked.
        data.btnMinVisible = true;
        data.minHide = minHide;
        shell.setWidgetData(data);
        shell.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
        // Hidden: nothing is reported. Minimised: the window system's report.
        testgui::WindowStateReports reports(shell.windowHandle());
        click(shell, "btnMenu_Min");
        // One wait serves both rounds: it ends when the window is gone (minHide on) or when a
        // state change was reported (minHide off).
        ASSERT_TRUE(ostrel::testsupport::waitUntilPumping(
            [&] { return !shell.windowHandle()->isVisible() || reports.count() > 0; }));
        // With minHide on, both are false. With it off, both are true, because Qt still counts a
        // minimised widget as visible.
        EXPECT_EQ(shell.isVisible(), !minHide);
        EXPECT_EQ(shell.isMinimized(), !minHide);
    }
}

TEST(QUIWidgetTest, MaximiseAndRestoreReturnToTheEarlierGeometry)
{
    QUIWidget shell;
    QUIWidgetData data;
    data.btnMaxVisible = true;
    shell.setWidgetData(data);
    shell.setGeometry(60, 70, 320, 240);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    // Read back after the window is exposed, so that the restore is compared with the geometry the
    // window really got, not with the one asked for.
    const QRect before = shell.geometry();
    auto *max = part<QPushButton>(shell, "btnMenu_Max");

    click(shell, "btnMenu_Max");
    EXPECT_EQ(shell.geometry(), QUIHelper::getScreenRect(true));
    // The shell keeps canMove false while maximised and sets it back to true on restore.
    EXPECT_EQ(shell.property("canMove"), QVariant(false));
    EXPECT_EQ(max->iconSize(), QSize(15, 15));

    click(shell, "btnMenu_Max");
    EXPECT_EQ(shell.geometry(), before);
    EXPECT_EQ(shell.property("canMove"), QVariant(true));

    // Icon edge 0: the smaller of the button width and height.
    data.iconSize = 0;
    // btnWidth is still 30, so the edge is the smaller of 30 and 24, which gives the 24 by 24 icon
    // expected below.
    data.btnHeight = 24;
    shell.setWidgetData(data);
    click(shell, "btnMenu_Max");
    EXPECT_EQ(max->iconSize(), QSize(24, 24));
    click(shell, "btnMenu_Max");
    EXPECT_EQ(shell.geometry(), before);
}

TEST(QUIWidgetTest, MainWidgetOnceSizedUnderTheTitleBarAndCentred)
{
    QUIWidget shell;
    auto *form = new QWidget;
    form->resize(400, 200);
    shell.setMainWidget(form);
    // The form keeps its 400 by 200 and the default title bar of 28 is added above it: 200 + 28 =
    // 228.
    EXPECT_EQ(shell.size(), QSize(400, 228));
    const QRect screen = QUIHelper::getScreenRect(true);
    // Half the shell's size, 200 and 114, is taken from the middle of the available area. For an
    // area of 1024 by 768 at the origin that is (312, 270).
    EXPECT_EQ(shell.pos(), QPoint(screen.x() + screen.width() / 2 - 200, screen.y() + screen.height() / 2 - 114));
    EXPECT_EQ(form->parentWidget(), part(shell, "QUIWidgetMain"));

    // May live on the stack only because the shell must refuse it while it holds a main widget. If
    // it were taken, it would get a parent that also deletes it.
    QWidget second;
    second.resize(100, 100);
    shell.setMainWidget(&second);
    EXPECT_EQ(second.parentWidget(), nullptr);
    EXPECT_EQ(shell.size(), QSize(400, 228));

    // Null clears: the next one is taken.
    shell.setMainWidget(nullptr);
    auto *third = new QWidget;
    third->resize(300, 100);
    shell.setMainWidget(third);
    EXPECT_EQ(third->parentWidget(), part(shell, "QUIWidgetMain"));
    // The shell shrinks to the new form: 300 wide and 100 + 28 = 128 high.
    EXPECT_EQ(shell.size(), QSize(300, 128));
}

TEST(QUIWidgetTest, FullScreenHidesTheTitleBar)
{
    QUIWidget shell;
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    // Made after show, as windowHandle is null until the native window exists.
    testgui::WindowStateReports reports(shell.windowHandle());
    // Adds no condition of its own to a step; the title bar and the window state are checked by
    // the lines that follow each one.
    const auto reported = [] { return true; };
    ASSERT_TRUE(reports.step([&] { shell.showFullScreen(); }, reported));
    EXPECT_TRUE(part(shell, "QUIWidgetTitle")->isHidden());
    EXPECT_TRUE(shell.isFullScreen());
    ASSERT_TRUE(reports.step([&] { shell.showNormal(); }, reported));
    EXPECT_FALSE(part(shell, "QUIWidgetTitle")->isHidden());
    EXPECT_FALSE(shell.isFullScreen());
}

TEST(QUIWidgetTest, TitleBarDragsNativelyAndButtonsWork)
{
    // Declared before the shell, so it is in place for the shell's whole life and is taken out
    // after the shell is destroyed.
    RecordingSeam seam;
    QUIWidget shell;
    shell.resize(320, 200);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    // Events sent to the QWindow take the route of real input: Qt finds the widget under the point
    // itself. Sent to a widget directly, they would skip that step.
    QWindow *window = shell.windowHandle();
    QWidget *title = part(shell, "QUIWidgetTitle");
    QWidget *label = part(shell, "QUILabTitle");
    QWidget *close = part(shell, "btnMenu_Close");

    // The shell is a top-level widget, so its coordinates are also those of the window the events
    // go to.
    const QPoint onLabel = label->mapTo(&shell, label->rect().center());
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onLabel);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, onLabel);
    // Press and release together start exactly one system move. take also clears the record, so
    // each later check sees only its own calls.
    EXPECT_EQ(seam.take(), "move");
    // Not resizeable: no edge codes at its border.
    const QPoint edge(0, title->mapTo(&shell, title->rect().center()).y() + 60);
    // The point lies on the left border, 60 below the middle of the title bar, so it is outside
    // the bar and must not start a move either.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, edge);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, edge);
    EXPECT_EQ(seam.take(), "");

    QSignalSpy closing(&shell, &QUIWidget::closing);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, close->mapTo(&shell, close->rect().center()));
    // A press on a button belongs to the button: it closes the shell and must not start a drag.
    EXPECT_EQ(seam.take(), "");
    EXPECT_EQ(closing.count(), 1);
}

// The filter works where an owner installs it.
TEST(QUIWidgetTest, FilterOnTheShellTitleAndMainWidget)
{
    QUIWidget shell;
    QUIWidgetData data;
    data.btnMaxVisible = true;
    shell.setWidgetData(data);
    auto *form = new QWidget;
    form->resize(300, 150);
    shell.setMainWidget(form);
    shell.move(50, 60);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    shell.installEventFilter(&shell);
    part(shell, "QUIWidgetTitle")->installEventFilter(&shell);
    form->installEventFilter(&shell);

    // Dragging the shell by any point of it.
    const QPoint start = shell.pos();
    // The global position of the local point (100, 100). The events below carry both, and they
    // have to agree.
    const QPoint grab = start + QPoint(100, 100);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), grab, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&shell, &press);
    EXPECT_TRUE(press.isAccepted());
    // In a move event the changed button is NoButton, while the held buttons still include the
    // left one. Both positions shift by (30, -10), so a shell at (50, 60) ends at (80, 50).
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 90), grab + QPoint(30, -10), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&shell, &move);
    EXPECT_EQ(shell.pos(), start + QPoint(30, -10));
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(130, 90), grab + QPoint(30, -10), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&shell, &up);
    // No button is held now. If the release had not ended the drag, this move would carry the
    // shell along.
    QMouseEvent after(QEvent::MouseMove, QPointF(200, 200), grab + QPoint(90, 90), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&shell, &after);
    EXPECT_EQ(shell.pos(), start + QPoint(30, -10));

    // A double click on the title bar toggles maximise.
    const QRect before = shell.geometry();
    // Goes straight to the title widget, where the filter installed above sees it.
    QTest::mouseDClick(part(shell, "QUIWidgetTitle"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(shell.geometry(), QUIHelper::getScreenRect(true));
    QTest::mouseDClick(part(shell, "QUIWidgetTitle"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(shell.geometry(), before);

    // The shell hides with its main widget.
    form->hide();
    // Depends on the filter on form: Qt sends the hide event to the form itself, not to the shell.
    EXPECT_FALSE(shell.isVisible());
}

// ---- one picture on a real X server (Xvfb) ----

const char kXvfbChild[] = "quiwidget_xvfb";

// The DISABLED_ prefix keeps it out of normal runs. QUIWidgetOnXvfb starts it by its full name, so
// rename both together.
TEST(QUIWidgetXvfbChild, DISABLED_ShellScreenshot)
{
    // Stops a run that enables disabled tests by hand, without the environment the parent test
    // sets.
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    QUIWidget shell;
    // The client brings the real style sheet; a small one shows the parts.
    shell.setStyleSheet(QStringLiteral("#widget{background:#f4f6f8;}"
                                       "#QUIWidgetTitle{background:#2d4a66;}"
                                       "#QUILabTitle{color:white;padding-left:6px;}"
                                       "#btnMenu_Max{background:#3d6a91;border:none;}"
                                       "#btnMenu_Close{background:#c0392b;border:none;}"));
    QUIWidgetData data;
    data.title = QStringLiteral("Device upgrade");
    data.btnMaxVisible = true;
    shell.setWidgetData(data);

    auto *form = new QWidget;
    auto *layout = new QFormLayout(form);
    layout->addRow(QStringLiteral("Address"), new QLineEdit(QStringLiteral("192.168.1.64")));
    layout->addRow(QStringLiteral("Firmware"), new QLineEdit(QStringLiteral("camera-fw-2.4.1.bin")));
    layout->addRow(new QPushButton(QStringLiteral("Upgrade")));
    // Fixes the picture size: 360 wide and 140 + 28 = 168 high, which both the child and the
    // parent check.
    form->resize(360, 140);
    shell.setMainWidget(form);
    const QImage shot = helpertest::showAndGrab(&shell);
    ASSERT_EQ(shot.size(), QSize(360, 168));
    // The title bar's colour under the title, away from its text.
    const QWidget *title = shell.findChild<QWidget *>(QStringLiteral("QUIWidgetTitle"));
    // Two pixels below the top edge, above the vertically centred text. The label's rule sets no
    // background, so the bar's colour shows through.
    const QPoint inTitle = title->mapTo(&shell, QPoint(title->width() / 2, 2));
    EXPECT_EQ(shot.pixelColor(inTitle).rgb(), QColor(0x2d, 0x4a, 0x66).rgb());

    const QString path = helpertest::screenshotPath(QStringLiteral("quiwidget.png"));
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
}

TEST(QUIWidgetOnXvfb, ShellScreenshotIsWritten)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    const QString dir = helpertest::screenshotDir();
    ASSERT_FALSE(dir.isEmpty());
    const QString file = dir + QStringLiteral("/quiwidget.png");
    // A picture left by an earlier run would let the size check at the end pass although the child
    // wrote nothing.
    QFile::remove(file);

    // The child learns its role and the target directory from the environment. A depth of 24 gives
    // 8 bits per channel, which the child's exact colour comparison needs.
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1024x768x24"),
        helpertest::selfChildCommand(QStringLiteral("QUIWidgetXvfbChild.DISABLED_ShellScreenshot")),
        helpertest::xvfbChildEnvironment(kXvfbChild, dir));
    ASSERT_TRUE(helpertest::passedOneTest(child));
    // Reads the file back from disk, which shows that the child saved it where the parent looks.
    EXPECT_EQ(QImage(file).size(), QSize(360, 168));
}

}  // namespace
