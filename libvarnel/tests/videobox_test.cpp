/*
 * Tests how a VideoBox arranges up to 64 windows in a QGridLayout, which windows it shows and what
 * it reports through changeVideo. A page is named by a key such as "17_32", the 1-based first and
 * last window; a table maps keys to layout types, and "0_n" shows window n alone. The usual path
 * is setVideoType to store the key, then show_video_all to lay it out, while the change_video
 * functions take 0-based indexes and lay out directly. Results are compared as lists of placements
 * written in a short text form. The last two tests work as a pair: one runs the other in a child
 * process under Xvfb to get a real screenshot.
 */
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "offscreen_application.h"
#include "testgui/xvfbchild.h"
#include "videobox.h"

namespace {

// A cell of the grid as the tests write it: "w@r,c" or "w@r,c+rsxcs", with w
// the 1-based window number.
struct Placement {
    // The window number is 1-based like the keys, whereas row and column are 0-based like
    // QGridLayout.
    int window, row, column, rowSpan, columnSpan;
    bool operator==(const Placement &o) const
    {
        return window == o.window && row == o.row && column == o.column && rowSpan == o.rowSpan &&
               columnSpan == o.columnSpan;
    }
};

// Lets GoogleTest print a readable cell such as "7@0,0+2x2" when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Placement &p)
{
    return os << p.window << "@" << p.row << "," << p.column << "+" << p.rowSpan << "x" << p.columnSpan;
}

// Expects well-formed text: an item without "@" or "," would index past the end of a split list. A
// cell without "+" keeps the span of 1 by 1 set below.
std::vector<Placement> parsePlacements(const QString &text)
{
    std::vector<Placement> out;
    for (const QString &item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Placement p{0, 0, 0, 1, 1};
        const QStringList at = item.split(QLatin1Char('@'));
        p.window = at.at(0).toInt();
        const QStringList spanSplit = at.at(1).split(QLatin1Char('+'));
        const QStringList cell = spanSplit.at(0).split(QLatin1Char(','));
        p.row = cell.at(0).toInt();
        p.column = cell.at(1).toInt();
        if (spanSplit.size() > 1) {
            const QStringList span = spanSplit.at(1).split(QLatin1Char('x'));
            p.rowSpan = span.at(0).toInt();
            p.columnSpan = span.at(1).toInt();
        }
        out.push_back(p);
    }
    return out;
}

// Windows first..first+count-1 row by row in an n-column grid.
QString squareGrid(int first, int count, int n)
{
    // Window first + i goes to row i / n and column i % n. For squareGrid(51, 14, 5) the last one
    // is i = 13, which is window 64 at row 2, column 3.
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << QStringLiteral("%1@%2,%3").arg(first + i).arg(i / n).arg(i % n);
    return items.join(QLatin1Char(' '));
}

class VideoBoxTest : public ::testing::Test
{
protected:
    // Parents the grid and the 64 windows to the panel, which owns them; the box is handed
    // pointers. The panel is never shown, which is why visibility is tested with isVisibleTo.
    void SetUp() override
    {
        grid = new QGridLayout(&panel);
        for (int i = 0; i < 64; ++i) {
            auto *w = new QWidget(&panel);
            w->setObjectName(QStringLiteral("window%1").arg(i + 1));
            windows << w;
        }
        box.setLayout(grid);
        box.setWidgets(windows);
    }

    // Placements of the windows in the layout, ordered by window number.
    std::vector<Placement> placements() const
    {
        std::vector<Placement> out;
        for (int i = 0; i < windows.size(); ++i) {
            // indexOf gives -1 for a window that is not in the layout, and such windows are left
            // out. Walking the windows instead of the grid items makes the result independent of
            // the order in which they were added.
            const int item = grid->indexOf(windows.at(i));
            if (item < 0)
                continue;
            Placement p{i + 1, 0, 0, 0, 0};
            grid->getItemPosition(item, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
            out.push_back(p);
        }
        return out;
    }

    // 1-based numbers of the windows shown (not hidden) in the panel.
    std::vector<int> visibleWindows() const
    {
        std::vector<int> out;
        for (int i = 0; i < windows.size(); ++i)
            if (windows.at(i)->isVisibleTo(&panel))
                out.push_back(i + 1);
        return out;
    }

    std::vector<int> placedWindows() const
    {
        std::vector<int> out;
        for (const Placement &p : placements())
            out.push_back(p.window);
        return out;
    }

    // QGridLayout does not shrink its row count when items are removed, so the vector is as long
    // as the largest layout so far. Exact comparisons therefore need a fresh fixture.
    std::vector<int> rowStretches() const
    {
        std::vector<int> out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out.push_back(grid->rowStretch(r));
        return out;
    }

    // Also covers rows and columns that the current page no longer uses, where a stretch left by
    // an earlier layout would still take up space.
    bool allStretchesZero() const
    {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->rowStretch(r) != 0)
                return false;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->columnStretch(c) != 0)
                return false;
        return true;
    }

    // Storing the key has no visible effect until show_video_all is called.
    void showKey(const QString &key)
    {
        box.setVideoType(key);
        box.show_video_all();
    }

    // Members are destroyed in reverse order, so the box goes before the panel that deletes the
    // grid and the windows.
    QWidget panel;
    QGridLayout *grid = nullptr;
    QWidgetList windows;
    VideoBox box;
};

// ---- pages by key ----

TEST_F(VideoBoxTest, EveryTypeLaysOutItsPageFromTheKey)
{
    struct Row {
        const char *key;
        int type;
        QString cells;
    };
    // The type comes from the table and not from the number of windows in the key: "53_64" names
    // 12 windows but is a page of type 13, and "64_64" is the last page of type 9 with a single
    // window.
    const Row rows[] = {
        {"0_1", 1, "1@0,0"},
        {"1_4", 4, "1@0,0 2@0,1 3@1,0 4@1,1"},
        {"45_48", 4, "45@0,0 46@0,1 47@1,0 48@1,1"},
        // Held by types 4, 6 and 10; the lowest type wins.
        {"61_64", 4, "61@0,0 62@0,1 63@1,0 64@1,1"},
        {"7_12", 6, "7@0,0+2x2 8@0,2 9@1,2 10@2,0 11@2,1 12@2,2"},
        {"9_16", 8, "9@0,0+3x3 10@0,3 11@1,3 12@2,3 13@3,0 14@3,1 15@3,2 16@3,3"},
        {"10_18", 9, squareGrid(10, 9, 3)},
        {"64_64", 9, "64@0,0"},
        {"11_20", 10, "11@0,0+1x2 12@0,2+1x2 13@1,0 14@1,1 15@1,2 16@1,3 17@2,0 18@2,1 19@2,2 20@2,3"},
        {"14_26", 13, "14@0,0 15@0,1 16@0,2 17@0,3 18@1,0 19@1,1+2x2 20@1,3 21@2,0 22@2,3 23@3,0 24@3,1 25@3,2 "
                      "26@3,3"},
        // Runs one past the last window: cell (3, 3) stays empty.
        {"53_64", 13, "53@0,0 54@0,1 55@0,2 56@0,3 57@1,0 58@1,1+2x2 59@1,3 60@2,0 61@2,3 62@3,0 63@3,1 64@3,2"},
        {"1_16", 16, squareGrid(1, 16, 4)},
        {"49_64", 16, squareGrid(49, 16, 4)},
        {"26_50", 25, squareGrid(26, 25, 5)},
        {"51_64", 25, squareGrid(51, 14, 5)},
        {"37_64", 36, squareGrid(37, 28, 6)},
        {"1_49", 49, squareGrid(1, 49, 7)},
        {"50_64", 49, squareGrid(50, 15, 7)},
        {"1_64", 64, squareGrid(1, 64, 8)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        // A new spy for each row, so the count of one belongs to this key alone.
        QSignalSpy changed(&box, &VideoBox::changeVideo);
        showKey(QString::fromLatin1(row.key));

        const std::vector<Placement> expected = parsePlacements(row.cells);
        EXPECT_EQ(placements(), expected);
        std::vector<int> expectedWindows;
        for (const Placement &p : expected)
            expectedWindows.push_back(p.window);
        // The shown windows must be exactly those in the grid; a window that is placed but hidden,
        // or shown but not placed, fails here.
        EXPECT_EQ(visibleWindows(), expectedWindows);

        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toInt(), row.type);
        EXPECT_EQ(changed.at(0).at(1).toString(), QString::fromLatin1(row.key));
        // Only the "0_" form reports a maximised window.
        EXPECT_EQ(changed.at(0).at(2).toBool(), row.type == 1);
        // Index 0 is the first window of a page, which is a main tile in these five types. Type 13
        // has its large tile in the middle, and the plain grids have none.
        EXPECT_EQ(box.isMainWidget(0), row.type == 1 || row.type == 4 || row.type == 6 || row.type == 8 ||
                                            row.type == 10);
    }
}

TEST_F(VideoBoxTest, ZeroKeyShowsOneWindowMaximised)
{
    // Starts with sixteen windows shown, so that the maximised page has to hide and remove the
    // others.
    showKey(QStringLiteral("1_16"));
    QSignalSpy changed(&box, &VideoBox::changeVideo);
    showKey(QStringLiteral("0_5"));
    EXPECT_EQ(placements(), parsePlacements(QStringLiteral("5@0,0")));
    EXPECT_EQ(visibleWindows(), std::vector<int>{5});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QVariantList{1, QStringLiteral("0_5"), true}));
}

TEST_F(VideoBoxTest, TypeTenStretchesItsRowsUntilTheNextLayout)
{
    box.change_video_10(10);
    // The argument is a 0-based start index. Type 10 gives its first row twice the stretch of the
    // two rows with small tiles.
    EXPECT_EQ(rowStretches(), (std::vector<int>{2, 1, 1}));

    // Three ways out of type 10 are tried, another type, a "0_n" key and a direct single window.
    // Each must reset the stretches, since QGridLayout keeps them when items are removed.
    box.change_video_4(0);
    EXPECT_TRUE(allStretchesZero());
    box.change_video_10(0);
    showKey(QStringLiteral("0_3"));
    EXPECT_TRUE(allStretchesZero());
    box.change_video_10(0);
    box.change_video_1(2);
    EXPECT_TRUE(allStretchesZero());
}

TEST_F(VideoBoxTest, SpecialLayoutsPastTheLastWindowPlaceOnlyExistingOnes)
{
    // Index 60 is window 61, so four windows are left for the ten cells; they fill the first cells
    // in order and the rest stay empty.
    box.change_video_10(60);
    EXPECT_EQ(placements(), parsePlacements(QStringLiteral("61@0,0+1x2 62@0,2+1x2 63@1,0 64@1,1")));
    EXPECT_EQ(rowStretches().at(0), 2);
    box.change_video_6(60);
    EXPECT_EQ(placements(), parsePlacements(QStringLiteral("61@0,0+2x2 62@0,2 63@1,2 64@2,0")));
    EXPECT_EQ(visibleWindows(), (std::vector<int>{61, 62, 63, 64}));
    // A start beyond the last window is not a refusal: the old page is still taken down and
    // nothing replaces it.
    box.change_video_8(70);
    EXPECT_TRUE(placements().empty());
    EXPECT_TRUE(visibleWindows().empty());
}

TEST_F(VideoBoxTest, ListFormsPlaceTheNamedWindows)
{
    // The entries are 0-based and fill the cells in list order: 20 puts window 21 in the large
    // tile, 3 puts window 4 at row 0, column 2. The expected text is sorted by window number
    // because placements() returns it that way.
    box.change_video_6(QList<int>{20, 3, 40, 1, 2, 63});
    EXPECT_EQ(placements(), parsePlacements(QStringLiteral("2@2,0 3@2,1 4@0,2 21@0,0+2x2 41@1,2 64@2,2")));
    // Only the windows laid out show, not those between the first and last entry.
    EXPECT_EQ(visibleWindows(), (std::vector<int>{2, 3, 4, 21, 41, 64}));
}

TEST_F(VideoBoxTest, OperationsThatChangeNothing)
{
    showKey(QStringLiteral("1_16"));
    const std::vector<Placement> before = placements();

    box.change_video_custom(0, 9);
    EXPECT_EQ(placements(), before);
    EXPECT_EQ(visibleWindows().size(), 16u);

    // These lists are shorter than their layouts need, 12 of 13, 0 of 6 and 3 of 10 entries, and
    // must be refused before the current page is touched.
    box.change_video_13(QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    box.change_video_6(QList<int>{});
    box.change_video_10(QList<int>{1, 2, 3});
    EXPECT_EQ(placements(), before);
    EXPECT_EQ(visibleWindows().size(), 16u);

    // An unknown type lays out nothing but still reports the current key.
    QSignalSpy changed(&box, &VideoBox::changeVideo);
    box.show_video(7, 0);
    EXPECT_EQ(placements(), before);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QVariantList{7, QStringLiteral("1_16"), false}));
}

TEST_F(VideoBoxTest, ShowByTypeKeepsTheKey)
{
    // Type 9 from index 3, so windows 4 to 12 in a 3 by 3 grid.
    box.show_video(9, 3);
    EXPECT_EQ(placements(), parsePlacements(squareGrid(4, 9, 3)));
    box.show_video(1, 63);
    EXPECT_EQ(placements(), parsePlacements(QStringLiteral("64@0,0")));
    box.change_video_custom(13, 13);
    EXPECT_EQ(placedWindows().size(), 13u);
    // Index 5 would be the large tile of a type 13 page, so the answer shows that isMainWidget
    // goes by the stored key and not by what was laid out last.
    EXPECT_FALSE(box.isMainWidget(5));  // the key is still "1_16", type 16
}

// ---- keys from the database may be anything ----

TEST_F(VideoBoxTest, BadKeysPlaceNothingThatDoesNotExist)
{
    struct Row {
        const char *key;
        bool maximised;   // "0_" form: everything hidden, videoMax reported
        bool unknown;     // held by no type: the layout stays as it was
    };
    // The maximised rows start with "0_" but name no existing window. The unknown rows include
    // near misses: a trailing blank, a range that is not a page in the table, and "00_1", which
    // does not have the "0_" form.
    const Row rows[] = {
        {"0_0", true, false}, {"0_99", true, false}, {"0_", true, false}, {"0_x", true, false},
        {"0_-4", true, false}, {"x_y", false, true}, {"", false, true},   {"7", false, true},
        {"_", false, true},   {"1_16 ", false, true}, {"61_63", false, true}, {"00_1", false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        showKey(QStringLiteral("11_20"));  // type 10 with its stretches
        const std::vector<Placement> before = placements();
        QSignalSpy changed(&box, &VideoBox::changeVideo);
        showKey(QString::fromLatin1(row.key));

        // The stretches of type 10 are reset even when the key is unknown and its windows stay in
        // place.
        EXPECT_TRUE(allStretchesZero());
        if (row.maximised) {
            EXPECT_TRUE(placements().empty());
            EXPECT_TRUE(visibleWindows().empty());
            ASSERT_EQ(changed.count(), 1);
            EXPECT_TRUE(changed.at(0).at(2).toBool());
        }
        if (row.unknown) {
            EXPECT_EQ(placements(), before);
            EXPECT_EQ(changed.count(), 0);
            // Indexes 0 and 10 are main tiles for "11_20", the page still on screen, but the
            // unknown key has already replaced it as the basis for this question.
            EXPECT_FALSE(box.isMainWidget(0));
            EXPECT_FALSE(box.isMainWidget(10));
        }
        EXPECT_LE(grid->count(), 64);
    }
}

TEST_F(VideoBoxTest, CustomTableWithUnparsableStartLaysOutNothing)
{
    // "a_b" is found in the table under type 4, so the lookup succeeds and it is reading the start
    // number that fails. The page shown before must survive that.
    box.setTypes({{4, {"a_b", "1_4"}}});
    showKey(QStringLiteral("1_4"));
    const std::vector<Placement> before = placements();
    EXPECT_EQ(before.size(), 4u);
    showKey(QStringLiteral("a_b"));
    EXPECT_EQ(placements(), before);
    // The table was replaced: a default key is unknown now.
    showKey(QStringLiteral("1_16"));
    EXPECT_EQ(placements(), before);
}

TEST(VideoBoxSetUp, NothingIsLaidOutBeforeTheLayoutAndWindowsAreSet)
{
    QWidget panel;
    auto *grid = new QGridLayout(&panel);
    QWidget window(&panel);
    VideoBox box;
    QSignalSpy changed(&box, &VideoBox::changeVideo);

    // With neither layout nor windows set, each call has to return without using them and without
    // a signal.
    box.show_video_all();
    box.show_video(16, 0);
    box.hide_video_all();
    box.change_video_10(0);
    box.change_video_1(0);
    EXPECT_EQ(changed.count(), 0);

    // Windows without a layout: nothing may be hidden, because nothing could be placed to bring
    // the window back.
    box.setWidgets({&window});
    box.hide_video_all();
    box.change_video_4(0);
    EXPECT_TRUE(window.isVisibleTo(&panel));
    EXPECT_EQ(grid->count(), 0);

    // The opposite half of the setup, a layout without windows. A separate box is used because the
    // first one already has its window.
    VideoBox layoutOnly;
    layoutOnly.setLayout(grid);
    layoutOnly.change_video_4(0);
    layoutOnly.show_video_all();
    EXPECT_EQ(grid->count(), 0);

    box.setLayout(grid);
    box.show_video_all();  // "1_16" with one window
    EXPECT_EQ(grid->count(), 1);
    // The count covers the whole test, so it also confirms that the earlier calls on this box
    // stayed silent.
    EXPECT_EQ(changed.count(), 1);
}

// ---- main tile ----

TEST_F(VideoBoxTest, MainTileByType)
{
    struct Row {
        const char *key;
        std::vector<int> mainIndexes;  // 0-based, among 0..69
    };
    std::vector<int> all;
    for (int i = 0; i < 70; ++i)
        all.push_back(i);
    // The index is taken modulo the type, without regard to the page's start: type 6 and 8 want
    // remainder 0, type 10 remainder 0 or 1 for its two wide tiles, type 13 remainder 5, so 18 =
    // 13 + 5 matches. Types 1 and 4 accept each index tried, including those past the last window.
    const Row rows[] = {
        {"0_1", all},
        {"0_7", {}},   // the "0_" form is in the table only as "0_1"
        {"5_8", all},
        {"61_64", all},
        {"7_12", {0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66}},
        {"9_16", {0, 8, 16, 24, 32, 40, 48, 56, 64}},
        {"11_20", {0, 1, 10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 61}},
        {"14_26", {5, 18, 31, 44, 57}},
        {"10_18", {}},
        {"1_16", {}},
        {"26_50", {}},
        {"1_64", {}},
        {"nope", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        // No layout call is needed here, as the answer depends on the key alone.
        box.setVideoType(QString::fromLatin1(row.key));
        std::vector<int> got;
        for (int i = 0; i < 70; ++i)
            if (box.isMainWidget(i))
                got.push_back(i);
        EXPECT_EQ(got, row.mainIndexes);
    }
    // Signed remainders: -6 % 6 is 0, -1 % 10 is -1.
    box.setVideoType(QStringLiteral("7_12"));
    EXPECT_TRUE(box.isMainWidget(-6));
    box.setVideoType(QStringLiteral("11_20"));
    EXPECT_FALSE(box.isMainWidget(-1));
}

// ---- layout menu ----

QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    return texts;
}

TEST_F(VideoBoxTest, MenuOffersEightSubmenusAndOnePlainEntry)
{
    QMenu menu;
    // The nine flags stand for types 4, 6, 8, 9, 13, 16, 25, 36 and 64 in that order. Types 1, 10
    // and 49 are in the table but have no menu entry.
    box.initMenu(&menu, QList<bool>{true, true, true, true, true, true, true, true, true});
    const QList<QAction *> top = menu.actions();
    ASSERT_EQ(top.size(), 9);
    const QStringList titles = {"切换到4画面",  "切换到6画面",  "切换到8画面",  "切换到9画面",  "切换到13画面",
                                "切换到16画面", "切换到25画面", "切换到36画面", "切换到64画面"};
    EXPECT_EQ(actionTexts(&menu), titles);
    // The number of pages is 64 divided by the type, rounded up: 64 / 6 gives 11 pages and 64 / 25
    // gives 3.
    const int pageCounts[8] = {16, 11, 8, 8, 5, 4, 3, 2};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(titles.at(i).toStdString());
        ASSERT_NE(top.at(i)->menu(), nullptr);
        EXPECT_EQ(top.at(i)->menu()->actions().size(), pageCounts[i]);
    }
    // Type 64 has one page, so its entry triggers directly instead of opening a submenu, and
    // carries the page's properties itself.
    EXPECT_EQ(top.at(8)->menu(), nullptr);
    EXPECT_EQ(top.at(8)->property("flag").toString(), QStringLiteral("1_64"));
    EXPECT_EQ(top.at(8)->property("type").toInt(), 64);
    EXPECT_EQ(top.at(8)->property("index").toString(), QStringLiteral("1"));
    EXPECT_TRUE(top.at(8)->shortcut().isEmpty());

    const QMenu *sixteen = top.at(5)->menu();
    EXPECT_EQ(actionTexts(sixteen),
              (QStringList{"通道1-通道16", "通道17-通道32", "通道33-通道48", "通道49-通道64"}));
    const QAction *second = sixteen->actions().at(1);
    // The start index is stored as a string and the type as a number; comparing whole QVariants
    // checks the stored type as well.
    EXPECT_EQ(second->property("index"), QVariant(QStringLiteral("17")));
    EXPECT_EQ(second->property("type"), QVariant(16));
    EXPECT_EQ(second->property("flag"), QVariant(QStringLiteral("17_32")));
    // Seven pages of nine cover windows 1 to 63, which leaves window 64 alone on the eighth.
    EXPECT_EQ(top.at(3)->menu()->actions().last()->text(), QStringLiteral("通道64-通道64"));
}

TEST_F(VideoBoxTest, MenuFollowsFlagsWordsAndTable)
{
    QMenu eight;
    // Eight flags are one too few, and the menu must stay empty instead of being filled in part. A
    // null menu is tolerated as well.
    box.initMenu(&eight, QList<bool>{true, true, true, true, true, true, true, true});
    EXPECT_TRUE(eight.actions().isEmpty());
    box.initMenu(nullptr, QList<bool>{true, true, true, true, true, true, true, true, true});

    QMenu some;
    box.setMenuFlag(QStringLiteral(" panes"));
    box.setActionFlag(QStringLiteral("ch"));
    // A tenth flag is ignored. Positions 1 and 8 are set, which selects types 6 and 64.
    box.initMenu(&some, QList<bool>{false, true, false, false, false, false, false, false, true, true});
    EXPECT_EQ(actionTexts(&some), (QStringList{"切换到6 panes", "切换到64 panes"}));
    // Entry 10 is the eleventh page of type 6: it starts at 10 * 6 + 1 = 61 and is cut off at
    // window 64.
    EXPECT_EQ(some.actions().at(0)->menu()->actions().at(10)->text(), QStringLiteral("ch61-ch64"));

    // With a one-page list the type's entry is its title; an absent type adds nothing.
    QMenu custom;
    box.setTypes({{9, {"1_9"}}, {16, {"1_16", "17_32"}}});
    box.initMenu(&custom, QList<bool>{true, true, true, true, true, true, true, true, true});
    EXPECT_EQ(actionTexts(&custom), (QStringList{"切换到9 panes", "切换到16 panes"}));
    EXPECT_EQ(custom.actions().at(0)->menu(), nullptr);
}

TEST_F(VideoBoxTest, MenuEntrySwitchesThePageUnlessItIsCurrent)
{
    QMenu menu;
    box.initMenu(&menu, QList<bool>{true, true, true, true, true, true, true, true, true});
    // Makes "1_16" the current page, so that its menu entry below has nothing to switch to.
    showKey(QStringLiteral("1_16"));
    const std::vector<Placement> before = placements();
    QAction *first = menu.actions().at(5)->menu()->actions().at(0);   // "1_16"
    QAction *second = menu.actions().at(5)->menu()->actions().at(1);  // "17_32"

    QSignalSpy changed(&box, &VideoBox::changeVideo);
    first->trigger();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(placements(), before);

    second->trigger();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QVariantList{16, QStringLiteral("17_32"), false}));
    EXPECT_EQ(placements(), parsePlacements(squareGrid(17, 16, 4)));
    // Index 16 is the first window of the new page, but a type 16 page has no main tile.
    EXPECT_FALSE(box.isMainWidget(16));

    // The plain 64 entry, then a type 6 page.
    menu.actions().at(8)->trigger();
    EXPECT_EQ(placements().size(), 64u);
    menu.actions().at(1)->menu()->actions().at(2)->trigger();  // "13_18"
    EXPECT_EQ(placements(), parsePlacements(QStringLiteral("13@0,0+2x2 14@0,2 15@1,2 16@2,0 17@2,1 18@2,2")));
    // Index 12 is window 13 and a multiple of 6. This shows that the menu entry stored its key and
    // did not just lay out the windows.
    EXPECT_TRUE(box.isMainWidget(12));
    EXPECT_EQ(changed.count(), 3);

    // Called directly, not from an entry: nothing happens.
    box.show_video();
    EXPECT_EQ(changed.count(), 3);
}

// ---- one picture on a real X server (Xvfb) ----

const char kXvfbChild[] = "videobox_xvfb";

// GoogleTest skips names starting with DISABLED_ in a normal run; the test below starts this one
// in a child process. The first two assertions stop it if it is run by hand or on another platform
// plugin.
TEST(VideoBoxXvfbChild, DISABLED_GridScreenshot)
{
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    QWidget panel;
    panel.setWindowTitle(QStringLiteral("16 cells"));
    auto *grid = new QGridLayout(&panel);
    grid->setSpacing(2);
    grid->setContentsMargins(2, 2, 2, 2);
    QWidgetList windows;
    for (int i = 0; i < 64; ++i) {
        auto *cell = new QLabel(QString::number(i + 1), &panel);
        cell->setAlignment(Qt::AlignCenter);
        // A child widget does not paint its own palette background unless this is set, and the
        // colour checks below would read the panel's colour.
        cell->setAutoFillBackground(true);
        QPalette palette = cell->palette();
        // Steps of 37 degrees give neighbouring cells clearly different hues. Cell 16 has i = 15,
        // so 555 % 360 = 195.
        palette.setColor(QPalette::Window, QColor::fromHsv((i * 37) % 360, 120, 90));
        palette.setColor(QPalette::WindowText, Qt::white);
        cell->setPalette(palette);
        windows << cell;
    }
    VideoBox box;
    box.setLayout(grid);
    box.setWidgets(windows);
    box.setVideoType(QStringLiteral("1_16"));
    box.show_video_all();

    panel.resize(640, 480);
    panel.move(0, 0);
    const QImage shot = helpertest::showAndGrab(&panel);
    ASSERT_EQ(shot.size(), QSize(640, 480));
    // Cells 1 and 16 show their own colours at the top-left and bottom-right.
    const QRect first = windows.at(0)->geometry();
    const QRect last = windows.at(15)->geometry();
    // Three pixels inside the corner is clear of the cell's edge and of the number drawn in its
    // centre.
    EXPECT_EQ(shot.pixelColor(first.topLeft() + QPoint(3, 3)).rgb(), QColor::fromHsv(0, 120, 90).rgb());
    EXPECT_EQ(shot.pixelColor(last.bottomRight() - QPoint(3, 3)).rgb(), QColor::fromHsv((15 * 37) % 360, 120, 90).rgb());
    // Window 17 is the first one outside the page.
    EXPECT_FALSE(windows.at(16)->isVisible());

    const QString path = helpertest::screenshotPath(QStringLiteral("videobox_16.png"));
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
}

// Uses a child process because a Qt application's platform plugin is fixed when it starts, and
// this program runs offscreen while the screenshot needs xcb. Without xvfb-run the test is
// skipped, not failed.
TEST(VideoBoxOnXvfb, GridScreenshotIsWritten)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    const QString dir = helpertest::screenshotDir();
    ASSERT_FALSE(dir.isEmpty());
    // Removes a picture from an earlier run, so that the size check at the end cannot pass on an
    // old file.
    QFile::remove(dir + QStringLiteral("/videobox_16.png"));

    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1024x768x24"),
        helpertest::selfChildCommand(QStringLiteral("VideoBoxXvfbChild.DISABLED_GridScreenshot")),
        helpertest::xvfbChildEnvironment(kXvfbChild, dir));
    ASSERT_TRUE(helpertest::passedOneTest(child));
    // Loading the file again proves that the child wrote a readable image; a missing or broken
    // file gives a null image with an empty size.
    EXPECT_EQ(QImage(dir + QStringLiteral("/videobox_16.png")).size(), QSize(640, 480));
}

}  // namespace
