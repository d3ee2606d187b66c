// ctest-shards: 3
// The live grid's tool bar: layout keys, full screen, the display mode kept
// in the database file, stopping everything, starting and stopping the
// patrol, the group list and the page label, with the panel listening.
#include <QTranslator>

#include "frmvideopanel_testing.h"

namespace gridpanel_test {
namespace {

// A missing button is reported by name and still returned as null, since a fatal assertion cannot
// be used in a function that returns a value. Cases that use the result at once count on the
// button being there.
QPushButton *button(QWidget *bar, const char *name)
{
    auto *found = bar->findChild<QPushButton *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QComboBox *groupsOf(QWidget *bar)
{
    return bar->findChild<QComboBox *>(QStringLiteral("comboBoxGroups"));
}

QString pageLabel(QWidget *bar)
{
    return bar->findChild<QLabel *>(QStringLiteral("labelPage"))->text();
}

// Texts in list order, so comparing the result checks the order and the number of items as well as
// their names.
QStringList groupTexts(QWidget *bar)
{
    QStringList out;
    QComboBox *groups = groupsOf(bar);
    for (int i = 0; i < groups->count(); ++i) {
        out << groups->itemText(i);
    }
    return out;
}

// The hub signals the bar sends, in the order they left.
class BarRecorder : public QObject
{
public:
    // A recorder hears from its construction on, so cases create it after their set-up steps and
    // right before the click. The connections have `this` as context and end with the recorder.
    BarRecorder()
    {
        AppEvent *app = AppEvent::Instance();
        IPCEvent *ipc = IPCEvent::Instance();
        connect(app, &AppEvent::sig_changeVideoPanelClicked, this, [this](QString key, int type, int index) {
            // Written as key, window count and index: the 16-window layout gives "layout 1_16 16
            // 0".
            sent << QStringLiteral("layout %1 %2 %3").arg(key).arg(type).arg(index);
        });
        // The flag is formatted as a number, so entering full screen reads "full 1".
        connect(app, &AppEvent::sig_videoFullScreen, this,
                [this](bool full) { sent << QStringLiteral("full %1").arg(full); });
        connect(app, &AppEvent::sig_videoScaleMode, this,
                [this](int mode) { sent << QStringLiteral("scale %1").arg(mode); });
        connect(app, &AppEvent::sig_videoPagePrev, this, [this] { sent << QStringLiteral("prev"); });
        connect(app, &AppEvent::sig_videoPageNext, this, [this] { sent << QStringLiteral("next"); });
        connect(ipc, &IPCEvent::sig_stopPreviewAll, this,
                [this](bool clear) { sent << QStringLiteral("stop previews %1").arg(clear); });
        connect(ipc, &IPCEvent::sig_stopPatrolAll, this, [this] { sent << QStringLiteral("stop patrol"); });
        connect(ipc, &IPCEvent::sig_startPatrolAll, this, [this] { sent << QStringLiteral("patrol all"); });
        connect(ipc, &IPCEvent::sig_startPatrolGroup, this,
                [this](QString group) { sent << QStringLiteral("patrol group ") + group; });
    }
    QStringList sent;
};

// Runs the cases on the tool bar inside the fixture's panel, so a click goes out through the hub
// and the panel's answer can be checked on the same bar.
class ToolBar : public GridPanel
{
protected:
    void TearDown() override
    {
        // Leave no patrol state for the next case's bar.
        emit IPCEvent::Instance()->sig_stopPatrolAll();
        GridPanel::TearDown();
        // The layout count and display mode are application-wide and outlive the panel. The cases
        // rely on 16 windows, hence labels such as "1/4", and on mode 2, so both are put back
        // whatever a case changed.
        AppData::LayoutCount = 16;
        // Read, changed in one field and written back whole, so the other stored settings stay as
        // they are.
        BackupRecovery backup = AppData::backupRecovery();
        backup.globalVideo.VideoScaleMode = 2;
        AppData::setBackupRecovery(backup);
    }

    QWidget *bar() const { return panel->panelToolBar; }
};

TEST_F(ToolBar, EachLayoutButtonSendsItsKeyAndThePanelFollows)
{
    // The page count is the 64 positions divided by the windows and rounded up: 64 / 6 gives 11,
    // 64 / 13 gives 5 and 64 / 49 gives 2. The key starts with 0 for the single window and with 1
    // for the others.
    const struct {
        const char *name;
        int windows;
        const char *key;
        int pages;
    } rows[] = {
        {"btnChannel_1", 1, "0_1", 64},   {"btnChannel_4", 4, "1_4", 16},   {"btnChannel_6", 6, "1_6", 11},
        {"btnChannel_8", 8, "1_8", 8},    {"btnChannel_9", 9, "1_9", 8},    {"btnChannel_10", 10, "1_10", 7},
        {"btnChannel_13", 13, "1_13", 5}, {"btnChannel_16", 16, "1_16", 4}, {"btnChannel_25", 25, "1_25", 3},
        {"btnChannel_36", 36, "1_36", 2}, {"btnChannel_49", 49, "1_49", 2}, {"btnChannel_64", 64, "1_64", 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        BarRecorder rec;
        QPushButton *b = button(bar(), row.name);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isCheckable());
        EXPECT_EQ(b->property("form").toString(), QStringLiteral("toolBar"));
        b->click();
        EXPECT_EQ(rec.sent, QStringList{QStringLiteral("layout %1 %2 0").arg(QLatin1String(row.key)).arg(row.windows)});
        EXPECT_TRUE(b->isChecked());
        // Counts over every push button of the bar, so a button outside the layout group that
        // became checked would show up here too.
        int checked = 0;
        for (QPushButton *other : bar()->findChildren<QPushButton *>()) {
            checked += other->isChecked() ? 1 : 0;
        }
        EXPECT_EQ(checked, 1) << "the layout buttons are exclusive";
        // The bar sent the signal, but the count, the stored key and the page label below show
        // that it was acted on.
        EXPECT_EQ(AppData::LayoutCount, row.windows);
        EXPECT_EQ(AppData::backupRecovery().globalVideo.VideoType, QLatin1String(row.key));
        EXPECT_EQ(pageLabel(bar()), QStringLiteral("1/%1").arg(row.pages));
    }
}

TEST_F(ToolBar, StartsFromTheStoredLayoutAndDisplayMode)
{
    const struct {
        int layoutCount;
        int scaleMode;
        const char *pressed;  // none for a count without a button
        const char *label;
    } rows[] = {
        {9, 2, "btnChannel_9", "1/8"},
        {1, 1, "btnChannel_1", "1/64"},
        {64, 2, "btnChannel_64", "1/1"},
        {7, 1, nullptr, "1/10"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.layoutCount);
        // The settings go in before the bar is built, because each row looks at what a newly made
        // bar shows without any signal being sent by the case.
        AppData::LayoutCount = row.layoutCount;
        BackupRecovery backup = AppData::backupRecovery();
        backup.globalVideo.VideoScaleMode = row.scaleMode;
        AppData::setBackupRecovery(backup);
        FrmVideoPanelTool fresh;
        QStringList pressed;
        for (QPushButton *b : fresh.findChildren<QPushButton *>()) {
            if (b->isChecked()) {
                pressed << b->objectName();
            }
        }
        // With 7 windows no button is checked, yet the label still counts pages: 64 / 7 rounded up
        // is 10.
        EXPECT_EQ(pressed, row.pressed ? QStringList{QLatin1String(row.pressed)} : QStringList());
        EXPECT_EQ(pageLabel(&fresh), QLatin1String(row.label));
        // The visible display button is the one that switches to the other mode.
        EXPECT_EQ(button(&fresh, "btnCustomDisplay")->isHidden(), row.scaleMode != 2);
        EXPECT_EQ(button(&fresh, "btnPavedDisplay")->isHidden(), row.scaleMode == 2);
        EXPECT_FALSE(button(&fresh, "btnStop")->isHidden());
        EXPECT_TRUE(button(&fresh, "btnStopPatrol")->isHidden());
        EXPECT_EQ(groupTexts(&fresh), QStringList{QStringLiteral("All")});
        for (const char *name : {"btnFull", "btnCustomDisplay", "btnPavedDisplay", "btnStop", "btnStartPatrol",
                                 "btnStopPatrol", "btnPagePrev", "btnPageNext"}) {
            EXPECT_EQ(button(&fresh, name)->property("form").toString(), QStringLiteral("toolBar")) << name;
        }
    }
}

// Answers every text of one context with a marked copy.
class MarkingTranslator : public QTranslator
{
public:
    // Keeps the pointer and not a copy, so the context string must outlive the translator; a
    // literal does.
    explicit MarkingTranslator(const char *context) : context(context) {}
    QString translate(const char *ctx, const char *source, const char *, int) const override
    {
        // A null string means "no translation here", so texts of other contexts fall through to
        // the next translator or to their source text.
        return qstrcmp(ctx, context) == 0 ? QStringLiteral("T:") + QLatin1String(source) : QString();
    }
    // The base class calls itself empty while no file is loaded. This one answers from code, so it
    // has to say otherwise.
    bool isEmpty() const override { return false; }

private:
    const char *context;
};

TEST_F(ToolBar, ToolTipsAreTranslatedInTheFormsContext)
{
    MarkingTranslator translator("FrmVideoPanelToolClass");
    QCoreApplication::installTranslator(&translator);
    // Built while the translator is installed, since the tips get their texts during construction.
    FrmVideoPanelTool fresh;
    QCoreApplication::removeTranslator(&translator);
    // The mark appears only if the text was looked up in exactly this context. A form that used
    // another class name would show the plain source text.
    EXPECT_EQ(button(&fresh, "btnFull")->toolTip(), QStringLiteral("T:FullScreen"));
    EXPECT_EQ(button(&fresh, "btnStartPatrol")->toolTip(), QStringLiteral("T:Start Patrol"));
    EXPECT_EQ(button(&fresh, "btnPageNext")->toolTip(), QStringLiteral("T:Next Page"));
}

TEST_F(ToolBar, DisplayButtonsSwapStoreTheModeAndAnnounceIt)
{
    // The case starts in mode 2, in which the button leading to mode 1 is the one on offer.
    ASSERT_FALSE(button(bar(), "btnCustomDisplay")->isHidden());
    ASSERT_TRUE(button(bar(), "btnPavedDisplay")->isHidden());
    // A click hides its own button and brings up the other, so the rows have to alternate. The
    // third shows that the first button works again after a full turn.
    const struct {
        const char *click;
        int mode;
    } rows[] = {{"btnCustomDisplay", 1}, {"btnPavedDisplay", 2}, {"btnCustomDisplay", 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.click);
        BarRecorder rec;
        button(bar(), row.click)->click();
        EXPECT_EQ(rec.sent, QStringList{QStringLiteral("scale %1").arg(row.mode)});
        EXPECT_TRUE(button(bar(), row.click)->isHidden());
        EXPECT_EQ(button(bar(), "btnCustomDisplay")->isHidden(), row.mode == 1);
        EXPECT_EQ(button(bar(), "btnPavedDisplay")->isHidden(), row.mode == 2);
        EXPECT_EQ(AppData::backupRecovery().globalVideo.VideoScaleMode, row.mode);
        // Read from the database and not from AppData, whose copy in memory would look right even
        // if nothing had been written.
        BackupRecovery stored;
        ASSERT_TRUE(UserDBV2::Instance()->getBackupRecovery(stored));
        EXPECT_EQ(stored.globalVideo.VideoScaleMode, row.mode);
    }
}

TEST_F(ToolBar, FullScreenIsAnnouncedWithItsSplash)
{
    BarRecorder rec;
    button(bar(), "btnFull")->click();
    EXPECT_EQ(rec.sent, QStringList{QStringLiteral("full 1")});
    // The bar sends the signal and the panel, which listens to it, hides the bar in return.
    EXPECT_TRUE(bar()->isHidden()) << "the panel hides its tool bar in full screen";
    EXPECT_TRUE(splashShows(QStringLiteral("Press the key 'ESC' to exit the full screen")));
    // The splash is one shared instance, so it would stay up into the next case.
    QUISplash::Instance()->hide();
    // Sent directly because the button that entered full screen is now hidden with its bar.
    emit AppEvent::Instance()->sig_videoFullScreen(false);
    EXPECT_FALSE(bar()->isHidden());
}

TEST_F(ToolBar, PagingButtonsPageTheGrid)
{
    BarRecorder rec;
    button(bar(), "btnPageNext")->click();
    button(bar(), "btnPageNext")->click();
    // CurrentPage holds the number of the first window shown, counted from 1, and not a page
    // number: two steps of 16 give 1 + 32 = 33, which the label shows as page 3.
    EXPECT_EQ(AppData::CurrentPage, 33);
    EXPECT_EQ(pageLabel(bar()), QStringLiteral("3/4"));
    button(bar(), "btnPagePrev")->click();
    EXPECT_EQ(pageLabel(bar()), QStringLiteral("2/4"));
    EXPECT_EQ(visiblePositions(), range(16, 16));
    EXPECT_EQ(rec.sent, (QStringList{QStringLiteral("next"), QStringLiteral("next"), QStringLiteral("prev")}));
}

TEST_F(ToolBar, StopAllStopsPreviewsAndPatrolAndReturnsToPageOne)
{
    button(bar(), "btnPageNext")->click();
    button(bar(), "btnPageNext")->click();
    ASSERT_EQ(pageLabel(bar()), QStringLiteral("3/4"));
    // Started by the signal, since the start button would go back to page one itself and leave
    // nothing for the stop button to prove.
    emit IPCEvent::Instance()->sig_startPatrolAll();
    ASSERT_TRUE(button(bar(), "btnStartPatrol")->isHidden());

    BarRecorder rec;
    button(bar(), "btnStop")->click();
    // The order counts: previews end first, then the patrol, and the layout is sent last to return
    // to page one. The 1 after the previews is the signal's `clear` flag.
    EXPECT_EQ(rec.sent, (QStringList{QStringLiteral("stop previews 1"), QStringLiteral("stop patrol"),
                                     QStringLiteral("layout 1_16 16 0")}));
    EXPECT_FALSE(button(bar(), "btnStartPatrol")->isHidden());
    EXPECT_TRUE(button(bar(), "btnStopPatrol")->isHidden());
    EXPECT_TRUE(groupsOf(bar())->isEnabled());
    EXPECT_TRUE(button(bar(), "btnPageNext")->isEnabled());
    // Both are counted from 1, so the first page starts at window 1 while the same cell is
    // position 0 below.
    EXPECT_EQ(AppData::CurrentPage, 1);
    EXPECT_EQ(AppData::LayoutFirst, 1);
    EXPECT_EQ(pageLabel(bar()), QStringLiteral("1/4"));
    EXPECT_EQ(visiblePositions(), range(0, 16));
}

TEST_F(ToolBar, StartPatrolReturnsToPageOneThenAsksForAllOrTheShownGroup)
{
    emit IPCEvent::Instance()->sig_addGroup(QStringLiteral("Yard"));
    emit IPCEvent::Instance()->sig_addGroup(QStringLiteral("Gate"));
    // The list reads All, Yard, Gate, so item 2 is Gate. The request carries the text of the item
    // and not its index.
    struct Row {
        int item;
        QString request;
    } rows[] = {
        {0, QStringLiteral("patrol all")},
        {2, QStringLiteral("patrol group Gate")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.item);
        // Leaving page one first makes the return visible. In the second round this also needs the
        // paging button to have been enabled again by the stop.
        button(bar(), "btnPageNext")->click();
        ASSERT_EQ(pageLabel(bar()), QStringLiteral("2/4"));
        groupsOf(bar())->setCurrentIndex(row.item);

        BarRecorder rec;
        button(bar(), "btnStartPatrol")->click();
        // The current layout is sent again unchanged to get back to page one, and before the
        // request, so that the patrol begins from there.
        EXPECT_EQ(rec.sent, (QStringList{QStringLiteral("layout 1_16 16 0"), row.request}));
        EXPECT_EQ(AppData::CurrentPage, 1);
        // The bar hears its own request and shows the patrol running.
        EXPECT_TRUE(button(bar(), "btnStartPatrol")->isHidden());
        EXPECT_FALSE(button(bar(), "btnStopPatrol")->isHidden());
        EXPECT_FALSE(groupsOf(bar())->isEnabled());
        EXPECT_FALSE(button(bar(), "btnPagePrev")->isEnabled());
        EXPECT_FALSE(button(bar(), "btnPageNext")->isEnabled());
        EXPECT_EQ(groupsOf(bar())->currentIndex(), row.item);

        // Emptied so that the stop is judged alone: it sends one signal and, unlike starting, no
        // layout.
        rec.sent.clear();
        button(bar(), "btnStopPatrol")->click();
        EXPECT_EQ(rec.sent, QStringList{QStringLiteral("stop patrol")});
        EXPECT_FALSE(button(bar(), "btnStartPatrol")->isHidden());
        EXPECT_TRUE(button(bar(), "btnStopPatrol")->isHidden());
        EXPECT_TRUE(groupsOf(bar())->isEnabled());
        EXPECT_TRUE(button(bar(), "btnPageNext")->isEnabled());
    }
}

TEST_F(ToolBar, APatrolStartedElsewhereSelectsItsItem)
{
    emit IPCEvent::Instance()->sig_addGroup(QStringLiteral("Yard"));
    emit IPCEvent::Instance()->sig_startPatrolGroup(QStringLiteral("Yard"));
    EXPECT_EQ(groupsOf(bar())->currentText(), QStringLiteral("Yard"));
    // Stopping leaves the list on Yard, which is the item the unknown group must not disturb.
    emit IPCEvent::Instance()->sig_stopPatrolAll();
    // An unknown group still shows the patrol running, on the item shown.
    emit IPCEvent::Instance()->sig_startPatrolGroup(QStringLiteral("Nowhere"));
    EXPECT_EQ(groupsOf(bar())->currentText(), QStringLiteral("Yard"));
    EXPECT_FALSE(groupsOf(bar())->isEnabled());
    // Sent while a patrol is still shown as running: the list is disabled for the user, but the
    // bar can still move it to item 0.
    emit IPCEvent::Instance()->sig_startPatrolAll();
    EXPECT_EQ(groupsOf(bar())->currentIndex(), 0);
}

TEST_F(ToolBar, GroupListFollowsByExactText)
{
    enum Op { Add, Delete, Rename };
    // The rows build on one another: `after` is the whole list once all rows up to that one have
    // run, so they cannot be reordered or taken out singly. An add with a text already present
    // changes nothing, while "yard" beside "Yard" and the empty text become items of their own.
    const struct {
        Op op;
        QString a;
        QString b;
        QStringList after;
    } rows[] = {
        {Add, QStringLiteral("Yard"), {}, {QStringLiteral("All"), QStringLiteral("Yard")}},
        {Add, QStringLiteral("Yard"), {}, {QStringLiteral("All"), QStringLiteral("Yard")}},
        {Add, QStringLiteral("yard"), {}, {QStringLiteral("All"), QStringLiteral("Yard"), QStringLiteral("yard")}},
        {Add, QStringLiteral("All"), {}, {QStringLiteral("All"), QStringLiteral("Yard"), QStringLiteral("yard")}},
        {Add, QString(), {}, {QStringLiteral("All"), QStringLiteral("Yard"), QStringLiteral("yard"), QString()}},
        {Delete, QString(), {}, {QStringLiteral("All"), QStringLiteral("Yard"), QStringLiteral("yard")}},
        {Rename, QStringLiteral("Yard"), QStringLiteral("Front"),
         {QStringLiteral("All"), QStringLiteral("Front"), QStringLiteral("yard")}},
        {Rename, QStringLiteral("Nope"), QStringLiteral("X"),
         {QStringLiteral("All"), QStringLiteral("Front"), QStringLiteral("yard")}},
        {Delete, QStringLiteral("YARD"), {}, {QStringLiteral("All"), QStringLiteral("Front"), QStringLiteral("yard")}},
        {Delete, QStringLiteral("yard"), {}, {QStringLiteral("All"), QStringLiteral("Front")}},
        // A group named like the "All" item acts on that item.
        {Rename, QStringLiteral("All"), QStringLiteral("Everything"),
         {QStringLiteral("Everything"), QStringLiteral("Front")}},
        {Delete, QStringLiteral("Everything"), {}, {QStringLiteral("Front")}},
    };
    for (const auto &row : rows) {
        // The operation is printed as its number: 0 adds, 1 deletes, 2 renames.
        SCOPED_TRACE(row.a.toStdString() + " " + std::to_string(row.op));
        switch (row.op) {
        case Add:
            emit IPCEvent::Instance()->sig_addGroup(row.a);
            break;
        case Delete:
            emit IPCEvent::Instance()->sig_deleteGroup(row.a);
            break;
        case Rename:
            emit IPCEvent::Instance()->sig_renameGroup(row.a, row.b);
            break;
        }
        EXPECT_EQ(groupTexts(bar()), row.after);
    }
}

TEST_F(ToolBar, PageLabelShowsAnyNumbers)
{
    // The label prints the two numbers as they come, without limiting them to a real page: 0 of 0
    // and -1 of 5 are shown as sent.
    const struct {
        int page;
        int pages;
        const char *text;
    } rows[] = {{2, 16, "2/16"}, {0, 0, "0/0"}, {-1, 5, "-1/5"}};
    for (const auto &row : rows) {
        emit AppEvent::Instance()->sig_updatePageNumber(row.page, row.pages);
        EXPECT_EQ(pageLabel(bar()), QLatin1String(row.text));
    }
}

}  // namespace
}  // namespace gridpanel_test
