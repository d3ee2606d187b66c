/*
 * Exercises the check box that a table header shows over one chosen section, inside a table view
 * that is really shown. The fixture puts the header into the table and finds the box as the
 * header's child. Tests choose a section with moveCheckBox and then grab the viewport, because the
 * box is shown or hidden while the sections are painted. Assertions on visibility therefore follow
 * a paintHeader call.
 */
#include <QCheckBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "checkboxheaderview.h"
#include "offscreen_application.h"

namespace {

class CheckBoxHeaderViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.setHorizontalHeaderLabels({"Select", "Name", "Address", "Port"});
        header = new CheckBoxHeaderView(Qt::Horizontal, &table);
        table.setModel(&model);
        table.setHorizontalHeader(header);
        // Per-pixel mode makes the scroll bar's value a pixel offset. Four sections of 150 give
        // 600 pixels in a table 320 wide, which leaves room to scroll by a whole section.
        table.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        for (int section = 0; section < 4; ++section)
            header->resizeSection(section, 150);
        table.resize(320, 200);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        box = header->findChild<QCheckBox *>();
        ASSERT_NE(box, nullptr);
    }

    // Paints the sections; the box is a child of the header, not of the picture.
    QImage paintHeader() { return header->viewport()->grab().toImage(); }

    // Compares the area with its top-left pixel and stops at the first difference. The area must
    // lie within the image.
    static bool uniform(const QImage &image, const QRect &area)
    {
        const QRgb first = image.pixel(area.topLeft());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) != first)
                    return false;
        return true;
    }
    // Uses viewport coordinates, so the rectangle moves with the scroll offset and fits the
    // grabbed picture.
    QRect sectionRect(int section) const
    {
        return QRect(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                     header->viewport()->height());
    }

    QStandardItemModel model{2, 4};
    QTableView table;
    CheckBoxHeaderView *header = nullptr;
    QCheckBox *box = nullptr;
};

TEST_F(CheckBoxHeaderViewTest, StateSetFromOutsideIsNotReportedBack)
{
    QSignalSpy spy(header, &CheckBoxHeaderView::sig_checkBoxChanged);
    header->updateCheckBoxState(Qt::Checked);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    header->updateCheckBoxState(Qt::PartiallyChecked);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    // 7 is no Qt::CheckState, so the partial state set before it has to stay.
    header->updateCheckBoxState(7);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    header->updateCheckBoxState(Qt::Unchecked);
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_EQ(spy.count(), 0);

    header->moveCheckBox(0, 4, 3);
    paintHeader();
    ASSERT_TRUE(box->isVisible());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    // The partial state made the box tristate, so a click leads there first.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), static_cast<int>(Qt::PartiallyChecked));
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
}

TEST_F(CheckBoxHeaderViewTest, BoxStaysHiddenUntilASectionIsChosen)
{
    for (int i = 0; i < 2; ++i) {
        // Showing the box by hand makes sure that the paint hides it, not its initial state.
        box->show();
        paintHeader();
        EXPECT_FALSE(box->isVisible());
    }
}

TEST_F(CheckBoxHeaderViewTest, ChosenSectionShowsOnlyTheBox)
{
    header->moveCheckBox(1, 4, 3);
    EXPECT_EQ(box->pos(), QPoint(header->sectionPosition(1) + 4, 3));
    const QImage image = paintHeader();
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(uniform(image, sectionRect(1).adjusted(1, 1, -1, -1)));
    // Section 0 is the contrast: its label gives differing pixels, so a blank picture cannot pass.
    EXPECT_FALSE(uniform(image, sectionRect(0).adjusted(1, 1, -1, -1)));
}

TEST_F(CheckBoxHeaderViewTest, BoxHidesWhenItsSectionScrollsOutToTheLeft)
{
    header->moveCheckBox(0, 4, 3);
    paintHeader();
    ASSERT_TRUE(box->isVisible());

    // Section 0 now spans -150 to -1, and section 1 starts at the left edge.
    table.horizontalScrollBar()->setValue(150);
    ASSERT_EQ(header->logicalIndexAt(0), 1);
    paintHeader();
    EXPECT_FALSE(box->isVisible());

    // A box on a section further right stays.
    header->moveCheckBox(2, 4, 3);
    paintHeader();
    EXPECT_TRUE(box->isVisible());
}

}  // namespace
