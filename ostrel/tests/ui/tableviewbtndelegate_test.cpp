// The row button delegate in a real table view offscreen: the geometry that
// painting and hit testing share, the mouse rules, the cell fill and the
// disabled look read back from grab().
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

#include "testgui/helpertest.h"
#include "ui/frmdevsrch/tableviewbtndelegate.h"

namespace {

// Column 0 keeps checkable items and column 1 is handed to the delegate for its buttons. The width
// gives the same truncated margin whether or not one pixel goes to the grid line: three buttons
// with their gaps take 85 px, and both 115 / 2 and 114 / 2 give 57.
constexpr int kButtonColumn = 1;
constexpr int kCellWidth = 200;

// One icon file of a single colour, so a grab tells which icon was drawn.
QString writeIcon(const QTemporaryDir &dir, const char *name, Qt::GlobalColor colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(QString::fromLatin1(name));
    // PNG is lossless, so the exact colour can be compared after the grab. This is EXPECT because
    // ASSERT returns without a value, which a function returning a path cannot do.
    EXPECT_TRUE(image.save(path));
    return path;
}

// The application exists before the fixture's widgets.
struct AppFirst {
    AppFirst() { helpertest::ensureApp(); }
};

// AppFirst is a base because bases are constructed before members, and the QTableView member needs
// an application object to exist already.
class ButtonDelegate : public ::testing::Test, private AppFirst
{
protected:
    void SetUp() override
    {
        // A fatal failure here also skips the test body, so no test runs with missing icon files.
        ASSERT_TRUE(icons.isValid());
        enabledIcon = writeIcon(icons, "on.png", Qt::red);
        disabledIcon = writeIcon(icons, "off.png", Qt::blue);
        model.setColumnCount(2);
        for (int row = 0; row < 2; ++row) {
            auto *box = new QStandardItem;
            box->setCheckable(true);
            box->setCheckState(Qt::Unchecked);
            model.appendRow({box, new QStandardItem});
        }
        view.setModel(&model);
        view.setMouseTracking(true);
        view.setColumnWidth(0, 60);
        view.setColumnWidth(kButtonColumn, kCellWidth);
        view.resize(400, 200);
        delegate.setColumn(kButtonColumn);
        view.setItemDelegate(&delegate);
        view.show();
        setButtons(3);
    }

    void TearDown() override
    {
        // Members are destroyed in reverse order, so the delegate goes before the view. Detaching
        // it first leaves the view holding no pointer to it.
        view.setItemDelegate(nullptr);
        // The override cursor belongs to the whole application; a test that ends while hovering
        // would pass it on to the next one. The call does nothing when no override is set.
        QGuiApplication::restoreOverrideCursor();
    }

    void setButtons(int n)
    {
        QStringList on;
        QStringList off;
        for (int i = 0; i < n; ++i) {
            on << enabledIcon;
            off << disabledIcon;
        }
        delegate.setButtons(on, off, QStringLiteral("#2c7dce"));
    }

    QModelIndex buttonCell(int row = 1) const { return model.index(row, kButtonColumn); }

    QStyleOptionViewItem optionOf(const QModelIndex &index) const
    {
        QStyleOptionViewItem option;
        // visualRect() is in viewport coordinates, the same system as the mouse positions. The
        // other option fields keep their defaults, so a caller that needs a feature flag must set
        // it.
        option.rect = view.visualRect(index);
        return option;
    }

    // Sends one event to the delegate the way the view does; true when consumed.
    bool send(QEvent *event, const QModelIndex &index)
    {
        // editorEvent() is public in QAbstractItemDelegate but protected in Qt's own derived
        // delegates. The call is virtual, so the cast still reaches the override.
        return static_cast<QAbstractItemDelegate &>(delegate).editorEvent(event, &model, optionOf(index), index);
    }

    bool mouse(QEvent::Type type, const QPoint &pos, const QModelIndex &index)
    {
        // On a release the left button is the one that changed and is no longer among the held
        // ones; for the other types it counts as held.
        QMouseEvent event(type, pos, view.viewport()->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        return send(&event, index);
    }

    QPoint centreOf(int button, int row = 1) const
    {
        return delegate.buttonRect(view.visualRect(buttonCell(row)), button).center();
    }

    QImage cellPixels(const QModelIndex &index) const
    {
        // grab() renders at once, so a changed delegate setting shows without waiting for a paint
        // event. The image starts at the cell's top left, so viewport points need that corner
        // subtracted before indexing.
        return view.viewport()->grab(view.visualRect(index)).toImage();
    }

    QTemporaryDir icons;
    QString enabledIcon;
    QString disabledIcon;
    QStandardItemModel model;
    QTableView view;
    TableViewBtnDelegate delegate;
};

TEST_F(ButtonDelegate, ButtonsAreCentredAndHitWhereTheyArePainted)
{
    struct Case {
        int buttons;
        QList<int> lefts;  // from the cell's left edge
    };
    // Buttons are 25 px wide and 5 px apart. Two take 55 px, so in a 200 px cell the first starts
    // at 145 / 2 = 72 and the second 30 px later at 102.
    for (const Case &c : {Case{3, {57, 87, 117}}, Case{1, {87}}, Case{2, {72, 102}}}) {
        SCOPED_TRACE(c.buttons);
        setButtons(c.buttons);
        const QRect cell = view.visualRect(buttonCell());
        QSignalSpy clicks(&delegate, &TableViewBtnDelegate::sig_btnClick);
        for (int i = 0; i < c.buttons; ++i) {
            const QRect button = delegate.buttonRect(cell, i);
            EXPECT_EQ(button.left() - cell.left(), c.lefts.at(i));
            EXPECT_EQ(button.size(), QSize(25, 25));
            EXPECT_EQ(button.top() - cell.top(), (cell.height() - 25) / 2);
            EXPECT_TRUE(mouse(QEvent::MouseButtonRelease, button.center(), buttonCell()));
            // This must stop the test on failure, because clicks.at(i) below is only valid once
            // the signal has arrived.
            ASSERT_EQ(clicks.count(), i + 1);
            EXPECT_EQ(clicks.at(i).at(0).toModelIndex(), buttonCell());
            EXPECT_EQ(clicks.at(i).at(1).toInt(), i);
            // The painted icon is where the hit test looks.
            const QImage pixels = cellPixels(buttonCell());
            EXPECT_EQ(QColor(pixels.pixel(button.center() - cell.topLeft())), QColor(Qt::red));
        }
    }
}

TEST_F(ButtonDelegate, MouseRulesInTheButtonColumn)
{
    QSignalSpy clicks(&delegate, &TableViewBtnDelegate::sig_btnClick);
    // Between buttons 0 and 1: nothing emitted, nothing consumed.
    const QPoint gap((centreOf(0).x() + centreOf(1).x()) / 2, centreOf(0).y());
    EXPECT_FALSE(mouse(QEvent::MouseButtonRelease, gap, buttonCell()));
    EXPECT_EQ(clicks.count(), 0);

    // A press elsewhere and a release over button 1 report button 1.
    EXPECT_TRUE(mouse(QEvent::MouseButtonPress, centreOf(2), buttonCell()));
    // The position of the release alone decides which index is reported; the press on button 2
    // leaves no claim on the click.
    EXPECT_TRUE(mouse(QEvent::MouseButtonRelease, centreOf(1), buttonCell()));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toModelIndex(), buttonCell());
    EXPECT_EQ(clicks.at(0).at(1).toInt(), 1);

    // A move over button 2 with two tips: the pointing hand, no tooltip.
    delegate.setToolTips({QStringLiteral("one"), QStringLiteral("two")});
    // Three buttons are set but only two tips, so button 2 has an index past the end of the tip
    // list and must still get its cursor.
    EXPECT_TRUE(mouse(QEvent::MouseMove, centreOf(2), buttonCell()));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(QToolTip::isVisible());

    // The next event in the column takes the cursor back; a key is not consumed.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    EXPECT_FALSE(send(&key, buttonCell()));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The double click over a button is consumed and emits nothing.
    EXPECT_TRUE(mouse(QEvent::MouseButtonDblClick, centreOf(0), buttonCell()));
    // The count is still the one from the release over button 1.
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ButtonDelegate, OtherColumnsBehaveAsTheStandardDelegate)
{
    const QModelIndex box = model.index(0, 0);
    QStyleOptionViewItem option = optionOf(box);
    // optionOf() fills in only the rectangle. The style needs this flag to reserve room for a
    // check box in the item.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect check = view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
    // Falls back to the middle of the cell when the style reports no usable rectangle.
    const QPoint at = check.isValid() ? check.center() : option.rect.center();
    // This goes through the viewport instead of send(), so the view's own event routing to the
    // delegate is exercised as well.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(model.item(0, 0)->checkState(), Qt::Checked);
    QSignalSpy clicks(&delegate, &TableViewBtnDelegate::sig_btnClick);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(0, 0));
    EXPECT_EQ(clicks.count(), 1);  // the view's own release reaches the button too
}

TEST_F(ButtonDelegate, BackgroundFillAndDisabledLook)
{
    const QModelIndex text = model.index(0, 0);
    const QColor fill(QStringLiteral("#1d2a3d"));
    // Guards the checks below: had the cell started out in the fill colour, they would pass
    // without setBgColor() doing anything.
    EXPECT_NE(QColor(cellPixels(text).pixel(1, 1)), fill);
    delegate.setBgColor(QStringLiteral("#1d2a3d"));
    view.viewport()->update();
    // The fill applies to both the plain column and the button column, so a cell of each is read
    // near two opposite corners, clear of the icons.
    for (const QModelIndex &index : {text, buttonCell(0)}) {
        const QImage pixels = cellPixels(index);
        for (const QPoint &p : {QPoint(1, 1), QPoint(pixels.width() - 2, pixels.height() - 2)}) {
            EXPECT_EQ(QColor(pixels.pixel(p)), fill) << p.x() << "," << p.y();
        }
    }
    // Converts the button centre from viewport to cell coordinates, to index the grabbed image.
    const QPoint icon = centreOf(0, 0) - view.visualRect(buttonCell(0)).topLeft();
    EXPECT_EQ(QColor(cellPixels(buttonCell(0)).pixel(icon)), QColor(Qt::red));
    delegate.setButtonsEnabled(false);
    // Blue exists only in the second icon list, so this shows that the disabled icon was drawn and
    // not a dimmed red one.
    EXPECT_EQ(QColor(cellPixels(buttonCell(0)).pixel(icon)), QColor(Qt::blue));
    delegate.setButtonsEnabled(true);
    EXPECT_EQ(QColor(cellPixels(buttonCell(0)).pixel(icon)), QColor(Qt::red));
}

}  // namespace
