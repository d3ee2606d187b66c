// The live grid panel's form, its 128 cells and the tool bar's form, and
// paging over every layout with the stored first-page key.
#include "frmvideopanel_testing.h"

namespace gridpanel_test {
namespace {

// ---- the form and the cells ----

TEST_F(GridPanel, MakesItsFormAnd128CellsInGridOrder)
{
    EXPECT_EQ(panel->objectName(), QStringLiteral("FrmVideoPanelClass"));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("FrmVideoPanel"));
    EXPECT_EQ(panel->property("form").toString(), QStringLiteral("context"));
    auto *inner = panel->findChild<QWidget *>(QStringLiteral("widget"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->property("class").toString(), QStringLiteral("videoPanel"));
    auto *grid = panel->findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->spacing(), 1);

    ASSERT_EQ(panel->videoWidgets.size(), 128);
    for (int i = 0; i < 128; ++i) {
        // The width of 2 is only a minimum: position 0 gives ch01, position 9 gives ch10 and
        // position 99 gives ch100.
        EXPECT_EQ(panel->at(i)->objectName(), QStringLiteral("ch%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(panel->dragPixmap.size(), QSize(20, 20));
    EXPECT_TRUE(panel->checkStatusTimer->interval() == 1000);

    // The tool bar sits under the grid at its fixed height.
    ASSERT_NE(panel->panelToolBar, nullptr);
    EXPECT_EQ(panel->panelToolBar->height(), AppData::PanelToolBarHeight);
    EXPECT_EQ(panel->panelToolBar->minimumHeight(), 40);
    EXPECT_EQ(panel->panelToolBar->maximumHeight(), 40);
    // Position 15 is the last of the 16 windows shown, so its lower edge marks the bottom of the
    // visible grid.
    EXPECT_GE(panel->panelToolBar->y(), panel->at(15)->geometry().bottom());
    EXPECT_EQ(visiblePositions(), range(0, 16)) << "the stored key's page";
}

TEST_F(GridPanel, TheCheckTimerRunsFromTheStart)
{
    // SetUp notes whether the timer was active and then stops it, so the start can only be checked
    // through this flag, and the timer has to be started again here.
    EXPECT_TRUE(checkTimerRanAtStart);
    panel->checkStatusTimer->start();
    HubRecorder hub;
    // Waiting for two requests, not one, shows that the timer repeats and is not a single shot.
    EXPECT_TRUE(waitUntilPumping([&] { return hub.statusRequests >= 2; }));
}

TEST_F(GridPanel, ToolBarFormHasItsNamesSizesTipsAndIcons)
{
    FrmVideoPanelTool bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("FrmVideoPanelToolClass"));
    EXPECT_EQ(bar.property("class").toString(), QStringLiteral("panelTool"));
    EXPECT_TRUE(bar.testAttribute(Qt::WA_StyledBackground));
    struct Row {
        const char *name;
        QString tip;
        QSize size;
        QSize icon;
    } rows[] = {
        {"btnFull", QStringLiteral("FullScreen"), {35, 35}, {23, 23}},
        {"btnCustomDisplay", QStringLiteral("Custom Display"), {35, 35}, {23, 23}},
        {"btnPavedDisplay", QStringLiteral("Paved Display"), {35, 35}, {23, 23}},
        {"btnStop", QStringLiteral("Stop All"), {35, 35}, {23, 23}},
        {"btnStartPatrol", QStringLiteral("Start Patrol"), {35, 35}, {23, 23}},
        {"btnStopPatrol", QStringLiteral("Stop Patrol"), {35, 35}, {23, 23}},
        {"btnPagePrev", QStringLiteral("Previous Page"), {30, 30}, {20, 20}},
        {"btnPageNext", QStringLiteral("Next Page"), {30, 30}, {20, 20}},
        {"btnChannel_1", QString(), {35, 35}, {20, 20}},
        {"btnChannel_9", QString(), {35, 35}, {20, 20}},
        {"btnChannel_64", QString(), {35, 35}, {20, 20}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto *button = bar.findChild<QPushButton *>(QLatin1String(row.name));
        // A missing button ends the whole case here, since the checks below dereference the
        // pointer.
        ASSERT_NE(button, nullptr);
        // The channel buttons have no tip. Their row holds a null QString, which compares equal to
        // an empty one.
        EXPECT_EQ(button->toolTip(), row.tip);
        EXPECT_EQ(button->minimumSize(), row.size);
        EXPECT_EQ(button->maximumSize(), row.size);
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_EQ(button->iconSize(), row.icon);
        EXPECT_FALSE(button->icon().pixmap(row.icon).toImage().isNull());
        // Our own pictures: something is drawn, not a transparent stand-in.
        const QImage picture = button->icon().pixmap(row.icon).toImage();
        bool drawn = false;
        // Both loops stop at the first pixel that is not fully transparent; one is enough to pass.
        for (int y = 0; y < picture.height() && !drawn; ++y) {
            for (int x = 0; x < picture.width() && !drawn; ++x) {
                drawn = qAlpha(picture.pixel(x, y)) > 0;
            }
        }
        EXPECT_TRUE(drawn);
    }
    // Eight control buttons, all listed above, plus one channel button for each of the twelve
    // layouts. The table only samples three of the channel buttons.
    EXPECT_EQ(bar.findChildren<QPushButton *>().size(), 8 + 12);
    auto *groups = bar.findChild<QComboBox *>(QStringLiteral("comboBoxGroups"));
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->minimumSize(), QSize(150, 30));
    auto *page = bar.findChild<QLabel *>(QStringLiteral("labelPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->minimumSize(), QSize(40, 30));
    EXPECT_EQ(page->alignment(), Qt::AlignCenter);
    for (const char *layout : {"horizontalLayout_4", "horizontalLayout_3", "horizontalLayout_2", "horizontalLayout"}) {
        EXPECT_NE(bar.findChild<QLayout *>(QLatin1String(layout)), nullptr) << layout;
    }
    EXPECT_EQ(bar.findChild<QLayout *>(QStringLiteral("horizontalLayout_4"))->spacing(), 3);
    EXPECT_EQ(bar.findChild<QLayout *>(QStringLiteral("horizontalLayout_2"))->spacing(), 1);
}

// ---- layouts and pages ----

TEST_F(GridPanel, PagesOfEveryLayoutWrapBothWays)
{
    // The pages cover 64 windows, rounded up: 6 windows need 11 pages, and the last one starts at
    // 10 * 6 + 1 = 61. With 64 windows there is one page, which is both first and last.
    struct Row {
        int count;
        int pages;
        int lastStart;  // 1-based position of the last page's first window
    } rows[] = {
        {1, 64, 64}, {4, 16, 61}, {6, 11, 61}, {8, 8, 57}, {9, 8, 64}, {10, 7, 61},
        {13, 5, 53}, {16, 4, 49}, {25, 3, 51}, {36, 2, 37}, {49, 2, 50}, {64, 1, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.count);
        // A new recorder for each row: its connections end with its scope, so no events of an
        // earlier layout are counted.
        HubRecorder hub;
        panel->onChangeVideoPanelClicked(firstPageKey(row.count), row.count, 0);
        ASSERT_EQ(hub.events.size(), 2u);
        EXPECT_EQ(hub.events.at(0), (Request{QStringLiteral("page"), 1, row.pages}));

        hub.events.clear();
        panel->onVideoPagePrev();
        // CurrentPage holds the 1-based position of the page's first window, not a page number,
        // while the page signal carries the number itself.
        EXPECT_EQ(AppData::CurrentPage, row.lastStart) << "previous before the first page";
        ASSERT_EQ(hub.events.size(), 2u);
        EXPECT_EQ(hub.events.at(0), (Request{QStringLiteral("page"), row.pages, row.pages}));
        // The panel signal counts from 0, so a last page starting at window 61 is sent as 60.
        EXPECT_EQ(hub.events.at(1), (Request{QStringLiteral("panel"), row.count, row.lastStart - 1}));
        // Every page is full, with cells beyond position 63 on a short last page.
        EXPECT_EQ(visiblePositions(), range(row.lastStart - 1, row.count));

        hub.events.clear();
        panel->onVideoPageNext();
        EXPECT_EQ(AppData::CurrentPage, 1) << "next after the last page";
        EXPECT_EQ(hub.events.at(0), (Request{QStringLiteral("page"), 1, row.pages}));

        // Forward through all pages: starts 1, 1 + n, ... up to the last.
        int steps = 0;
        // The body has to run before the test because the walk starts on page 1, where the
        // condition would already be false. The limit on steps ends the loop if paging never
        // wraps, and the count below then fails.
        do {
            panel->onVideoPageNext();
            ++steps;
            if (AppData::CurrentPage != 1) {
                EXPECT_EQ((AppData::CurrentPage - 1) % row.count, 0);
            }
        } while (AppData::CurrentPage != 1 && steps <= 64);
        EXPECT_EQ(steps, row.pages);
    }
}

TEST_F(GridPanel, NineWindowsPageThroughTheirEightStarts)
{
    panel->onChangeVideoPanelClicked(QStringLiteral("1_9"), 9, 0);
    // Eight steps from window 1 make seven moves up to 64 and one wrap back to 1. The page at 64
    // holds a single window within the 64; its other eight cells lie beyond.
    std::vector<int> starts{AppData::CurrentPage};
    for (int i = 0; i < 8; ++i) {
        panel->onVideoPageNext();
        starts.push_back(AppData::CurrentPage);
    }
    EXPECT_EQ(starts, (std::vector<int>{1, 10, 19, 28, 37, 46, 55, 64, 1}));
}

TEST_F(GridPanel, LayoutKeysAndCountsNoTableKnowsChangeNothing)
{
    HubRecorder hub;
    // Zero, a negative count, a count between two known layouts and one above the largest. The
    // fixture's 16 windows must survive them all.
    for (int count : {0, -3, 7, 65}) {
        panel->onChangeVideoPanelClicked(QStringLiteral("%1_x").arg(count), count, 0);
    }
    EXPECT_TRUE(hub.events.empty());
    EXPECT_EQ(AppData::LayoutCount, 16);
    AppData::LayoutCount = 0;  // as a damaged start-up state would leave it
    panel->onVideoPageNext();
    panel->onVideoPagePrev();
    EXPECT_TRUE(hub.events.empty());
    // Put back by hand because the teardown closes the panel's videos but does not reset this
    // shared value.
    AppData::LayoutCount = 16;
}

TEST_F(GridPanel, ALayoutChoiceStoresItsFirstKeyAndSetsTheStreamsLater)
{
    const Device &a = playing(QStringLiteral("SN-L0"), 0);
    playing(QStringLiteral("SN-L1"), 1);
    playing(QStringLiteral("SN-L6"), 6);
    // Values left over from another page, so that the 1 expected for both below proves that
    // choosing a layout resets them.
    AppData::CurrentPage = 17;
    AppData::LayoutFirst = 5;
    HubRecorder hub;
    emit AppEvent::Instance()->sig_changeVideoPanelClicked(QStringLiteral("1_6"), 6, 0);
    // The page signal has to come before the panel signal. Eleven pages follow from 64 windows at
    // 6 per page.
    EXPECT_EQ(hub.events,
              (std::vector<Request>{{QStringLiteral("page"), 1, 11}, {QStringLiteral("panel"), 6, 0}}));
    EXPECT_EQ(AppData::LayoutCount, 6);
    EXPECT_EQ(AppData::LayoutFirst, 1);
    EXPECT_EQ(AppData::CurrentPage, 1);
    BackupRecovery stored;
    // Read back from the database and not from AppData, so the check covers what was really
    // stored.
    ASSERT_TRUE(UserDBV2::Instance()->getBackupRecovery(stored));
    EXPECT_EQ(stored.globalVideo.VideoType, QStringLiteral("1_6"));
    EXPECT_EQ(visiblePositions(), range(0, 6));

    // Large tiles of the 6-window layout are positions 0 and 6 (mod 6).
    EXPECT_TRUE(waitUntilPumping([&] {
        return panel->at(0)->getStreamType() == WYV_STREAM_MAIN && panel->at(1)->getStreamType() == WYV_STREAM_SUB;
    }));
    // Position 6 would be a large tile too, but it belongs to the second page and is hidden, so it
    // must not switch to the main stream yet.
    EXPECT_EQ(panel->at(6)->getStreamType(), WYV_STREAM_SUB) << "hidden cells keep their stream";
    EXPECT_FALSE(CellState::previewShown(panel->at(6)));

    // Paging stores no key of its own.
    panel->onVideoPageNext();
    ASSERT_TRUE(UserDBV2::Instance()->getBackupRecovery(stored));
    EXPECT_EQ(stored.globalVideo.VideoType, QStringLiteral("1_6"));
    // The second page shows positions 6 to 11, which makes 6 its large tile, and only now does
    // that cell change to the main stream.
    EXPECT_TRUE(waitUntilPumping([&] { return panel->at(6)->getStreamType() == WYV_STREAM_MAIN; }));
    EXPECT_TRUE(CellState::previewShown(panel->at(6)));
    EXPECT_TRUE(a.handle);
}

}  // namespace
}  // namespace gridpanel_test
