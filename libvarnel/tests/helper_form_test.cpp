// Screens, form placement, frameless forms, shadows, pictures and tables.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "helper/formfit.h"
#include "helper/quiconfig.h"
#include "helper/quihelper.h"
#include "support/styledefaults.h"
#include "testgui/xvfbchild.h"

namespace {

// Fixture for tests that build widgets or pixmaps, which need an application object.
// centerBaseForm is a shared static pointer that a test may aim at a widget on its own stack.
// TearDown clears it even after a failed ASSERT, so the next test does not centre on a destroyed
// widget.
class FormTest : public ::testing::Test
{
protected:
    void SetUp() override { helpertest::ensureApp(); }
    void TearDown() override { QUIHelper::centerBaseForm = nullptr; }
};

// ---- style values ----

TEST(QUIConfigValues, DefaultsWhenLoaded)
{
    helpertest::expectLoadTimeStyle();
}

// ---- picture placement ----

TEST(CenterRect, ModesAndOddCorners)
{
    struct Row {
        QSize image;
        QRect widget;
        int border, mode;
        QRect expected;
    };
    // The expected corner is the widget's centre minus half the drawn size, with an even
    // coordinate raised by one. In the second row the 400x300 widget has its centre at (199, 149),
    // and the picture grows to 298x298. That gives 199 - 149 = 50, so x becomes 51, and 149 - 149
    // = 0, so y becomes 1. In the first row 149 and 99 are already odd and stay.
    const Row rows[] = {
        {QSize(100, 100), QRect(0, 0, 400, 300), 2, 0, QRect(149, 99, 100, 100)},
        {QSize(100, 100), QRect(0, 0, 400, 300), 2, 1, QRect(51, 1, 298, 298)},
        {QSize(100, 100), QRect(0, 0, 400, 300), 2, 2, QRect(1, 1, 398, 298)},
        {QSize(800, 400), QRect(0, 0, 400, 300), 2, 0, QRect(1, 51, 398, 199)},
        {QSize(100, 100), QRect(10, 20, 401, 301), 0, 0, QRect(161, 121, 100, 100)},
    };
    // Mode 0 shrinks a picture that is too large but does not enlarge a small one. Mode 1 fits it
    // with its proportions kept, and mode 2 fills the area. The area is the widget's size less the
    // border once per axis, so 400x300 with border 2 leaves 398x298.
    for (const Row &row : rows) {
        EXPECT_EQ(QUIHelper::getCenterRect(row.image, row.widget, row.border, row.mode), row.expected)
            << "mode " << row.mode << " image " << row.image.width() << "x" << row.image.height();
    }
}

TEST(FormFit, NormalOrMaximisedDecision)
{
    struct Row {
        QSize available, form;
        bool normal;
    };
    // A form fits when the available area is at least 20 wider and 50 higher than the form. For
    // 800x600 the limit is 820x650, inclusive, and the last two rows each miss it by one pixel in
    // a single direction.
    const Row rows[] = {
        {QSize(1280, 720), QSize(800, 600), true},
        {QSize(1024, 600), QSize(800, 600), false},  // 600 < 650
        {QSize(820, 650), QSize(800, 600), true},    // both margins exactly met
        {QSize(819, 650), QSize(800, 600), false},
        {QSize(820, 649), QSize(800, 600), false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(varnel::formFitsNormally(row.available, row.form), row.normal)
            << row.available.width() << "x" << row.available.height();
    }
}

// The flag decides only whether a small pixmap is enlarged; one that is too large is shrunk either
// way. The usable area of the 100x100 widget is 98x98, so 200x100 becomes 98x49 with its
// proportions kept. A null pixmap must come back null even when scaling is asked for.
TEST_F(FormTest, PixmapFitting)
{
    QWidget widget;
    widget.resize(100, 100);
    QPixmap small(50, 50);
    small.fill(Qt::red);
    QPixmap wide(200, 100);
    wide.fill(Qt::blue);

    EXPECT_EQ(QUIHelper::getPixmap(&widget, small, false).size(), QSize(50, 50));
    EXPECT_EQ(QUIHelper::getPixmap(&widget, small, true).size(), QSize(98, 98));
    EXPECT_EQ(QUIHelper::getPixmap(&widget, wide, false).size(), QSize(98, 49));
    EXPECT_TRUE(QUIHelper::getPixmap(&widget, QPixmap(), true).isNull());
}

TEST_F(FormTest, ImageScalingModes)
{
    struct Row {
        QSize size;
        int mode;
        QSize expected;
    };
    // The 200x100 source has a ratio of 2:1. Mode 0 only shrinks, so a 100x100 target gives
    // 100x50. Mode 1 also enlarges, giving 400x200, and mode 2 stretches to the target regardless
    // of ratio. Unlike the pixmap helper, no border is deducted here.
    const Row rows[] = {
        {QSize(400, 400), 0, QSize(200, 100)},  // fits: left alone
        {QSize(100, 100), 0, QSize(100, 50)},
        {QSize(400, 400), 1, QSize(400, 200)},
        {QSize(400, 400), 2, QSize(400, 400)},
    };
    for (const Row &row : rows) {
        // getScaledImage replaces the image it is given, so each row needs a fresh source.
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::green);
        QUIHelper::getScaledImage(image, row.size, row.mode, false);
        EXPECT_EQ(image.size(), row.expected) << "mode " << row.mode;
    }

    // Fast scaling keeps hard edges, smooth scaling blends them.
    QImage edge(2, 1, QImage::Format_RGB32);
    // One black and one white pixel stretched to eight make the two methods easy to tell apart:
    // fast scaling may only repeat 0 or 255, while smooth scaling must yield at least one gray in
    // between. The red channel is enough because the colours are neutral.
    edge.setPixel(0, 0, qRgb(0, 0, 0));
    edge.setPixel(1, 0, qRgb(255, 255, 255));
    QImage fast = edge;
    QUIHelper::getScaledImage(fast, QSize(8, 1), 2, true);
    QImage smooth = edge;
    QUIHelper::getScaledImage(smooth, QSize(8, 1), 2, false);
    // This has to be an ASSERT, because the loops below read pixels 0 to 7 and would leave the
    // image if it were smaller.
    ASSERT_EQ(fast.size(), QSize(8, 1));
    for (int x = 0; x < 8; ++x) {
        const int gray = qRed(fast.pixel(x, 0));
        EXPECT_TRUE(gray == 0 || gray == 255) << x;
    }
    bool blended = false;
    for (int x = 0; x < 8; ++x) {
        const int gray = qRed(smooth.pixel(x, 0));
        blended = blended || (gray > 0 && gray < 255);
    }
    EXPECT_TRUE(blended);
}

TEST_F(FormTest, LabelPictureFromFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString smallFile = dir.path() + QStringLiteral("/small.png");
    const QString bigFile = dir.path() + QStringLiteral("/big.png");
    const QString brokenFile = dir.path() + QStringLiteral("/broken.png");
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(smallFile));
    QImage big(300, 150, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(bigFile));
    QFile broken(brokenFile);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // The file object stays in scope, so it is closed here to flush the bytes to disk before
    // setPixmap reads them.
    broken.close();

    QLabel label;
    // The label is not shown in this test, so its size is set by hand; the scaling limits depend
    // on it.
    label.resize(100, 100);
    QUIHelper::setPixmap(&label, smallFile, false);
    ASSERT_FALSE(label.pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(10, 10));

    QUIHelper::setPixmap(&label, bigFile, false);
    ASSERT_FALSE(label.pixmap(Qt::ReturnByValue).isNull());
    // The usable 98x98 area limits the width first: 300 shrinks to 98, and 150 follows to 49.
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(98, 49));

    QUIHelper::setPixmap(&label, brokenFile, false);
    // The label still held the big picture, so this shows that an undecodable file clears the old
    // picture instead of leaving it.
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());

    // Setting a text first gives the missing file something to clear; on an already empty label
    // the check below would prove nothing.
    label.setText(QStringLiteral("old"));
    QUIHelper::setPixmap(&label, dir.path() + QStringLiteral("/missing.png"), false);
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());
}

// ---- screens and placement under the single offscreen screen ----

TEST_F(FormTest, ScreenRectanglesAndCentring)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(QUIHelper::getScreenIndex(), 0);
    EXPECT_EQ(QUIHelper::getScreenRect(true), screen->availableGeometry());
    EXPECT_EQ(QUIHelper::getScreenRect(false), screen->geometry());
    EXPECT_EQ(QUIHelper::deskSize(), screen->availableGeometry().size());
    EXPECT_EQ(QUIHelper::deskWidth(), screen->availableGeometry().width());
    EXPECT_EQ(QUIHelper::deskHeight(), screen->availableGeometry().height());

    const QRect area = screen->geometry();
    QRect rect(5, 5, 201, 101);
    // checkCenterRect works in two directions: it returns the screen area it used and moves the
    // caller's rectangle in place. The size is kept and the starting position (5, 5) has no
    // influence on the result.
    EXPECT_EQ(QUIHelper::checkCenterRect(rect, false), area);
    EXPECT_EQ(rect.size(), QSize(201, 101));
    // Integer division rounds the halves down: 201 / 2 is 100 and 101 / 2 is 50.
    EXPECT_EQ(rect.topLeft(), QPoint(area.x() + area.width() / 2 - 100, area.y() + area.height() / 2 - 50));

    int width = 0;
    int height = 0;
    QUIHelper::getScreenResolution(width, height);
    // Screen geometry is in device-independent pixels, so the resolution is expected as geometry
    // times the pixel ratio, rounded.
    EXPECT_EQ(width, qRound(area.width() * screen->devicePixelRatio()));
    EXPECT_EQ(height, qRound(area.height() * screen->devicePixelRatio()));
}

TEST_F(FormTest, CentringOnTheBaseFormOrTheScreen)
{
    QWidget base;
    base.setGeometry(100, 100, 400, 300);
    QWidget form;
    form.resize(201, 101);

    QUIHelper::centerBaseForm = &base;
    QUIHelper::setFormInCenter(&form);
    // The base form's centre is (300, 250); less half of the form, (100, 50), this gives (200,
    // 200).
    EXPECT_EQ(form.pos(), QPoint(100 + 200 - 100, 100 + 150 - 50));

    // Without a base form, centring falls back to the available screen area, not to the full
    // geometry.
    QUIHelper::centerBaseForm = nullptr;
    QUIHelper::setFormInCenter(&form);
    const QRect area = QUIHelper::getScreenRect(true);
    EXPECT_EQ(form.pos(), QPoint(area.x() + area.width() / 2 - 100, area.y() + area.height() / 2 - 50));
}

TEST_F(FormTest, ShowFormDecidesByTheFormsOwnSize)
{
    const QSize area = QUIHelper::deskSize();
    QWidget small;
    // This size meets both margins of 20 and 50 exactly, so the form is still shown normally. The
    // next form is one pixel too high and must be maximised although it is narrow.
    small.resize(area.width() - 20, area.height() - 50);
    QUIHelper::showForm(&small);
    EXPECT_TRUE(small.isVisible());
    EXPECT_FALSE(small.isMaximized());

    QWidget tall;
    tall.resize(100, area.height() - 49);
    QUIHelper::showForm(&tall);
    EXPECT_TRUE(tall.isMaximized());

    QWidget given;
    given.resize(100, 100);
    // showFormNormal decides by the size passed in, not by the widget's own: the form is only
    // 100x100, yet a requested width equal to the screen leaves no margin. The second call uses
    // the same maximised widget to show that it returns to normal.
    QUIHelper::showFormNormal(&given, area.width(), 10);
    EXPECT_TRUE(given.isMaximized());
    QUIHelper::showFormNormal(&given, 10, 10);
    EXPECT_FALSE(given.isMaximized());
}

// ---- one real run on an X server (Xvfb) ----

const char kXvfbChild[] = "xvfb";

// The DISABLED_ prefix keeps GoogleTest from running this in an ordinary run. FormOnXvfb starts it
// by its full name in a child process, which receives the expected results through environment
// variables.
TEST(XvfbChild, DISABLED_ShowFormNormal)
{
    // The check comes first because without the parent's environment the variables below would
    // read as 0 and the expectations would be meaningless.
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    helpertest::ensureApp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QSize expectedArea(qEnvironmentVariableIntValue("VARNEL_TEST_WIDTH"),
                             qEnvironmentVariableIntValue("VARNEL_TEST_HEIGHT"));
    const bool expectNormal = qEnvironmentVariableIntValue("VARNEL_TEST_NORMAL") == 1;

    EXPECT_EQ(QUIHelper::getScreenIndex(), 0);
    EXPECT_EQ(QUIHelper::deskSize(), expectedArea);
    int width = 0;
    int height = 0;
    QUIHelper::getScreenResolution(width, height);
    EXPECT_EQ(QSize(width, height), expectedArea);
    // The usual base is 96 dpi, and 144 / 96 = 1.5.
    EXPECT_NEAR(QUIHelper::getWindowsScalingFactor(), 1.5, 0.01);  // the server runs at 144 dpi

    QWidget form;
    form.resize(300, 200);
    // The requested 800x600 drives the choice between normal and maximised, while centring uses
    // the form's real 300x200. On a 1280x720 screen the position is (640 - 150, 360 - 100), that
    // is (490, 260).
    QUIHelper::showFormNormal(&form, 800, 600);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.isMaximized(), !expectNormal);
    if (expectNormal) {
        EXPECT_EQ(form.pos(), QPoint(expectedArea.width() / 2 - 150, expectedArea.height() / 2 - 100));
    }
}

TEST(FormOnXvfb, ShowFormNormalOnRealScreens)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        // GTEST_SKIP returns from the test, so nothing below runs with an empty program path.
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    struct Row {
        int width, height;
        bool normal;
    };
    // An 800x600 form needs 820x650, so the first screen shows it normally and the second, only
    // 600 high, maximises it.
    const Row rows[] = {
        {1280, 720, true},
        {1024, 600, false},
    };
    for (const Row &row : rows) {
        QProcessEnvironment env = helpertest::xvfbChildEnvironment(kXvfbChild);
        env.insert(QStringLiteral("VARNEL_TEST_WIDTH"), QString::number(row.width));
        env.insert(QStringLiteral("VARNEL_TEST_HEIGHT"), QString::number(row.height));
        env.insert(QStringLiteral("VARNEL_TEST_NORMAL"), row.normal ? QStringLiteral("1") : QStringLiteral("0"));
        // The server arguments for the first row become "-screen 0 1280x720x24 -dpi 144". The 24
        // is the colour depth, and the dpi must agree with the scaling factor the child expects.
        const helpertest::ChildResult child = helpertest::runUnderXvfb(
            xvfbRun, QStringLiteral("-screen 0 %1x%2x24 -dpi 144").arg(row.width).arg(row.height),
            helpertest::selfChildCommand(QStringLiteral("XvfbChild.DISABLED_ShowFormNormal")), env);
        EXPECT_TRUE(helpertest::passedOneTest(child)) << row.width << "x" << row.height;
    }
}

// ---- frameless forms and shadows ----

TEST_F(FormTest, FramelessFormWithTitleBar)
{
    QWidget form;
    // The form starts with hints that the call must drop, which shows that the window flags are
    // rebuilt and not merely extended.
    form.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    // The children are declared after their parents, so they are destroyed first and detach
    // themselves. In the reverse order a parent would try to delete widgets that live on the
    // stack.
    QWidget title(&form);
    QLabel icon(&title);
    QPushButton close(&title);

    // The first three switches select a tool window, stay-on-top and the system menu with its
    // minimise and maximise buttons, as the flag checks below show.
    QUIHelper::setFramelessForm(&form, &title, &icon, &close, true, false, true, false);
    EXPECT_EQ(form.property("form"), QVariant(true));
    EXPECT_EQ(title.property("form"), QVariant(QStringLiteral("title")));
    EXPECT_EQ(icon.minimumWidth(), 30);
    EXPECT_EQ(icon.maximumWidth(), 30);
    EXPECT_EQ(close.minimumWidth(), 30);
    EXPECT_EQ(close.maximumWidth(), 30);
    EXPECT_EQ(title.minimumHeight(), 30);
    EXPECT_EQ(title.maximumHeight(), 30);

    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    // Qt::Tool shares bits with other window types, so the type is compared as a whole through
    // windowType() instead of testing a single flag.
    EXPECT_EQ(form.windowType(), Qt::Tool);
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));  // replaced, not added to
    EXPECT_FALSE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The close picture comes from the application's resources; without it
    // the button still gets a (transparent) icon.
    EXPECT_FALSE(close.icon().isNull());

    // Icon label and close button may be absent.
    QWidget other;
    QWidget otherTitle(&other);
    QUIHelper::setFramelessForm(&other, &otherTitle, nullptr, nullptr, false, false, false, true);
    EXPECT_EQ(otherTitle.maximumHeight(), 30);
    EXPECT_EQ(other.windowType(), Qt::Window);
}

TEST_F(FormTest, FramelessFormFlagsOnly)
{
    QWidget form;
    form.setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint);
    // This overload takes no title bar widgets. The switches are the reverse of the first call
    // above, so stay-on-top appears and the system menu hint set beforehand disappears.
    QUIHelper::setFramelessForm(&form, false, true, false, true);
    EXPECT_EQ(form.property("form"), QVariant(true));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_NE(form.windowType(), Qt::Tool);
}

TEST_F(FormTest, ShadowReusesItsEffect)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);

    // The two numbers are the layout margin and the blur radius. If either is 0 nothing is
    // applied: no effect is created and the form's background stays opaque.
    QUIHelper::setFormShadow(&form, layout, QStringLiteral("#ff0000"), 0, 10);
    QUIHelper::setFormShadow(&form, layout, QStringLiteral("#ff0000"), 5, 0);
    EXPECT_EQ(form.graphicsEffect(), nullptr);
    EXPECT_FALSE(form.testAttribute(Qt::WA_TranslucentBackground));

    QUIHelper::setFormShadow(&form, layout, QStringLiteral("#ff0000"), 5, 10);
    // The cast gives null both for no effect and for an effect of another type, so one ASSERT
    // covers both before the pointer is used.
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(form.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->color(), QColor(255, 0, 0));
    EXPECT_EQ(effect->blurRadius(), 10.0);
    EXPECT_EQ(effect->offset(), QPointF(0, 0));
    EXPECT_TRUE(form.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(layout->contentsMargins(), QMargins(5, 5, 5, 5));

    QUIHelper::setFormShadow(&form, layout, QStringLiteral("#00ff00"), 7, 3);
    // The second call must update the existing effect object. Installing a new one would make Qt
    // delete the old effect, and the pointer held here would dangle.
    EXPECT_EQ(form.graphicsEffect(), effect);
    EXPECT_EQ(effect->color(), QColor(0, 255, 0));
    EXPECT_EQ(effect->blurRadius(), 3.0);
    EXPECT_EQ(layout->contentsMargins(), QMargins(7, 7, 7, 7));
}

// ---- tables ----

class TableTest : public FormTest
{
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        model.setRowCount(3);
        model.setColumnCount(3);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // The model takes ownership of each item. Items are editable by default, so
                // whether an editor opens depends on the view's triggers.
                model.setItem(r, c, new QStandardItem(QStringLiteral("%1,%2").arg(r).arg(c)));
            }
        }
        table.setModel(&model);
        table.resize(400, 300);
    }

    // Double-clicks the middle cell and tells whether an editor opened.
    bool doubleClickOpensEditor()
    {
        // The table must be visible and laid out before visualRect gives a usable position for the
        // click.
        table.show();
        // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
        // function that returns bool.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
        const QRect cell = table.visualRect(model.index(1, 1));
        // Mouse events go to the viewport, since that is the widget that shows the cells and the
        // one visualRect's coordinates refer to. The single click comes first, as in a real
        // double-click, and makes the cell current.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QApplication::processEvents();
        // The default delegate edits text in a QLineEdit that is a child of the viewport.
        // Visibility is checked too, because a closed editor is hidden first and may be deleted
        // only later.
        for (QLineEdit *editor : table.viewport()->findChildren<QLineEdit *>()) {
            if (editor->isVisible()) {
                return true;
            }
        }
        return false;
    }

    // The view does not own the model. Declared in this order, the table is destroyed before the
    // model it displays.
    QStandardItemModel model;
    QTableView table;
};

TEST_F(TableTest, LookAndBehaviour)
{
    // Both properties are switched on beforehand so that the checks below prove initTableView
    // turns them off.
    table.setAlternatingRowColors(true);
    table.setWordWrap(true);
    QUIHelper::initTableView(&table, 28, false, false, true, false);

    EXPECT_EQ(table.property("model"), QVariant(true));
    EXPECT_FALSE(table.wordWrap());
    EXPECT_EQ(table.textElideMode(), Qt::ElideNone);
    EXPECT_FALSE(table.alternatingRowColors());
    EXPECT_TRUE(table.verticalHeader()->isHidden());
    EXPECT_FALSE(table.horizontalHeader()->highlightSections());
    EXPECT_TRUE(table.horizontalHeader()->stretchLastSection());
    EXPECT_EQ(table.horizontalHeader()->minimumSectionSize(), 0);
    // Equal minimum and maximum heights fix the header at the row height passed in.
    EXPECT_EQ(table.horizontalHeader()->minimumHeight(), 28);
    EXPECT_EQ(table.horizontalHeader()->maximumHeight(), 28);
    EXPECT_EQ(table.verticalHeader()->defaultSectionSize(), 28);
    EXPECT_EQ(table.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(table.horizontalHeader()->sectionsClickable());
    EXPECT_EQ(table.editTriggers(), QAbstractItemView::NoEditTriggers);

    // The second call on the same table flips all four switches, which shows that the settings
    // follow the arguments and that earlier values are replaced.
    QUIHelper::initTableView(&table, 30, true, true, false, true);
    EXPECT_FALSE(table.verticalHeader()->isHidden());
    EXPECT_FALSE(table.horizontalHeader()->stretchLastSection());
    EXPECT_TRUE(table.horizontalHeader()->sectionsClickable());
    EXPECT_EQ(table.editTriggers(), QAbstractItemView::DoubleClicked | QAbstractItemView::CurrentChanged);
}

TEST_F(TableTest, DoubleClickWithEditingOffOpensNoEditor)
{
    // A table view opens an editor on double-click by default, so this fails if the triggers are
    // not cleared. The call differs from the one in the next test only in the second switch, the
    // one for editing.
    QUIHelper::initTableView(&table, 25, false, false, true, true);
    EXPECT_FALSE(doubleClickOpensEditor());
}

TEST_F(TableTest, DoubleClickWithEditingOnOpensAnEditor)
{
    QUIHelper::initTableView(&table, 25, false, true, true, true);
    EXPECT_TRUE(doubleClickOpensEditor());
}

}  // namespace
