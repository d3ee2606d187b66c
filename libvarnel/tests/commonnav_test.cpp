/*
 * Checks the helpers that set up navigation buttons, their icons and the layout around them. Two
 * process-wide flags say whether the main bar and the sub bar stand on the left; a helper's result
 * depends on their values at the time of the call, so a test sets them first. The button and icon
 * tests walk a table of flag combinations with a fresh button per row, and SCOPED_TRACE adds the
 * row's values to a failure message.
 */
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "commonnav.h"
#include "offscreen_application.h"

namespace {

TEST(CommonNavDefaults, BothBarsStartOnTop)
{
    EXPECT_FALSE(CommonNav::NavMainLeft);
    EXPECT_FALSE(CommonNav::NavSubLeft);
}

// The flags are process-wide: every test below starts and ends with both false.
class CommonNavTest : public ::testing::Test
{
protected:
    void SetUp() override { CommonNav::NavMainLeft = CommonNav::NavSubLeft = false; }
    void TearDown() override { CommonNav::NavMainLeft = CommonNav::NavSubLeft = false; }
};

TEST_F(CommonNavTest, NavigationButtonsByBarAndPlace)
{
    struct Row {
        bool mainLeft, subLeft, sub;
        Qt::ToolButtonStyle style;
        // A 0 is QWidget's default minimum, so that direction is expected to stay unconstrained.
        int minWidth, minHeight;
        QSizePolicy::Policy horizontal, vertical;
    };
    // A bar answers to its own flag alone: with the main bar on the left, a sub button still gets
    // its text under the icon and a height of 80, as with both flags false.
    const Row rows[] = {
        {false, false, false, Qt::ToolButtonTextUnderIcon, 80, 0, QSizePolicy::Preferred, QSizePolicy::Expanding},
        {false, false, true, Qt::ToolButtonTextUnderIcon, 0, 80, QSizePolicy::Expanding, QSizePolicy::Preferred},
        {true, false, false, Qt::ToolButtonTextBesideIcon, 115, 0, QSizePolicy::Preferred, QSizePolicy::Expanding},
        {true, false, true, Qt::ToolButtonTextUnderIcon, 0, 80, QSizePolicy::Expanding, QSizePolicy::Preferred},
        {false, true, true, Qt::ToolButtonTextBesideIcon, 0, 30, QSizePolicy::Expanding, QSizePolicy::Preferred},
        {false, true, false, Qt::ToolButtonTextUnderIcon, 80, 0, QSizePolicy::Preferred, QSizePolicy::Expanding},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("main left %1, sub left %2, sub %3").arg(row.mainLeft).arg(row.subLeft).arg(row.sub)
                         .toStdString());
        CommonNav::NavMainLeft = row.mainLeft;
        CommonNav::NavSubLeft = row.subLeft;
        QToolButton button;
        CommonNav::initNavBtn(&button, QStringLiteral("btnConfig"), QStringLiteral("Config"), row.sub);
        EXPECT_EQ(button.objectName(), QStringLiteral("btnConfig"));
        EXPECT_EQ(button.text(), QStringLiteral("Config"));
        EXPECT_TRUE(button.isCheckable());
        EXPECT_EQ(button.toolButtonStyle(), row.style);
        EXPECT_EQ(button.minimumWidth(), row.minWidth);
        EXPECT_EQ(button.minimumHeight(), row.minHeight);
        EXPECT_EQ(button.sizePolicy().horizontalPolicy(), row.horizontal);
        EXPECT_EQ(button.sizePolicy().verticalPolicy(), row.vertical);
    }
    // Passes if a null button is simply ignored.
    CommonNav::initNavBtn(nullptr, QString(), QString(), false);
}

TEST_F(CommonNavTest, IconsAreDrawnAtTheBarsSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString svg = dir.filePath(QStringLiteral("nav.svg"));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
               "<rect width='10' height='10' fill='#ff0000'/></svg>");
    file.close();

    struct Row {
        bool mainLeft, subLeft, sub;
        int offset;
        int edge;
    };
    // The edge is 35 for a bar on top and 20 for one on the left, plus the offset: 35 + 5 is 40
    // and 20 + 4 is 24. An offset that would bring it to 0, such as 35 - 35 or 20 - 20, leaves the
    // base size.
    const Row rows[] = {
        {false, false, false, 0, 35},  // the (35 + 5) x 35 box of a bar on top
        {false, false, true, 0, 35},   {false, false, false, 5, 40}, {false, false, false, -35, 35},
        {true, false, false, 0, 20},   {true, false, true, 0, 35},   {false, true, true, 4, 24},
        {false, true, true, -20, 20},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("main left %1, sub left %2, sub %3, offset %4")
                         .arg(row.mainLeft).arg(row.subLeft).arg(row.sub).arg(row.offset).toStdString());
        CommonNav::NavMainLeft = row.mainLeft;
        CommonNav::NavSubLeft = row.subLeft;
        QToolButton button;
        CommonNav::initNavBtnIcon(&button, svg, row.sub, row.offset);
        EXPECT_EQ(button.iconSize(), QSize(row.edge, row.edge));
        // QIcon does not enlarge a stored pixmap, so a picture of the full edge shows that the
        // drawing was not kept at its own 10 x 10.
        const QImage picture = button.icon().pixmap(QSize(row.edge, row.edge)).toImage();
        ASSERT_EQ(picture.size(), QSize(row.edge, row.edge));
        EXPECT_EQ(picture.pixelColor(row.edge / 2, row.edge / 2), QColor(Qt::red));
    }
}

TEST_F(CommonNavTest, MainLayoutMargins)
{
    QWidget bar;
    bar.resize(200, 40);
    QHBoxLayout layout;
    // Four different margins, so that an untouched layout can be told from one set to 3 all round.
    layout.setContentsMargins(1, 2, 3, 4);

    CommonNav::initNavLayout(&bar, &layout, true);  // a sub-navigation layout keeps its margins
    EXPECT_EQ(layout.contentsMargins(), QMargins(1, 2, 3, 4));
    CommonNav::initNavLayout(&bar, &layout, false);
    EXPECT_EQ(layout.contentsMargins(), QMargins(3, 3, 3, 3));
    CommonNav::NavMainLeft = true;
    CommonNav::initNavLayout(&bar, &layout, false);
    EXPECT_EQ(layout.contentsMargins(), QMargins(9, 46, 9, 9));
    // With both flags true a sub-navigation layout still keeps its margins.
    CommonNav::NavSubLeft = true;
    layout.setContentsMargins(1, 2, 3, 4);
    CommonNav::initNavLayout(&bar, &layout, true);
    EXPECT_EQ(layout.contentsMargins(), QMargins(1, 2, 3, 4));
    CommonNav::initNavLayout(&bar, nullptr, false);
}

TEST_F(CommonNavTest, IconButton)
{
    QToolButton button;
    const QFont before = button.font();
    QPixmap pix(8, 8);
    pix.fill(Qt::blue);
    // A font size of 0 leaves the button's font alone; the 14 below is a size in pixels and comes
    // with the default font's family.
    CommonNav::setIconBtn(&button, QIcon(pix), 24, 18, 0);
    EXPECT_EQ(button.iconSize(), QSize(24, 18));
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_EQ(button.font(), before);

    CommonNav::setIconBtn(&button, QIcon(pix), 16, 16, 14);
    EXPECT_EQ(button.font().pixelSize(), 14);
    EXPECT_EQ(button.font().family(), QFont().family());
    CommonNav::setIconBtn(nullptr, QIcon(), 1, 1, 1);
}

}  // namespace
