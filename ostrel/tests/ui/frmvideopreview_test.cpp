// The live-view page: its form, collapsing the right column and full
// screen, the calls passed to the grid panel, and the tool bar's patrol and
// preview requests going through the page's own tree to its panel.
#include <QHBoxLayout>
#include <QToolButton>
#include <QTreeWidgetItem>

#include "frmvideopanel_testing.h"
#include "ui/frmpreview/frmdevicetree.h"
#include "ui/frmpreview/frmipcptz.h"
#include "ui/frmpreview/frmvideopreview.h"

namespace gridpanel_test {
namespace {

// Runs the whole page, so requests travel from the tool bar over the hub to the tree and on to the
// panel. The settings touched are application-wide: SetUp copies them before changing anything and
// TearDown writes the copies back.
class PreviewPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        capturedLog()->clear();
        savedConfig = AppData::systemConfig();
        savedPatrol = AppData::patrolPara();
        savedGroups = AppData::groups();
        // Set before the page is built, so the grid comes up with 4 windows, which makes 64 / 4 =
        // 16 pages.
        useLayout(4);
        // Never fires by itself: the cases step the patrol by hand.
        setPatrolInterval(3600);
        page = std::make_unique<FrmVideoPreview>();
        panel = page->findChild<FrmVideoPanel *>(QStringLiteral("widgetPanel"));
        // A fatal failure in SetUp also skips the case's body, so the cases can use `panel`
        // without checking it. TearDown still runs, and it needs just `page`.
        ASSERT_NE(panel, nullptr);
        (panel->*(&OpenPanel::checkStatusTimer))->stop();
        page->resize(1145, 661);
        page->show();
        // Lets the show and layout events through, because the cases ask for real visibility from
        // the start.
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // The order matters: the cells let go of their devices, the page is destroyed and pending
        // events run, and only then are the devices forgotten.
        page->closeAllVideo();
        page.reset();
        QCoreApplication::processEvents();
        for (const Device &d : devices) {
            forgetDevice(d);
        }
        // Also covers a case that ends before it has set the login method back.
        AppData::LoginMethod = 0;
        AppData::setGroups(savedGroups);
        AppData::setSystemConfig(savedConfig);
        AppData::setPatrolPara(savedPatrol);
    }

    // Devices in the tables and announced in their group on the hub, as the
    // main window does at start-up.
    QStringList announce(const QString &group, const QString &stem, int n)
    {
        // The group is announced before its devices, so it is there when they name it. Announcing
        // an existing group again is how a case adds devices to it later.
        emit IPCEvent::Instance()->sig_addGroup(group);
        QStringList sns;
        for (int i = 0; i < n; ++i) {
            // Numbered from 1: the stem "SN-PA" with 4 devices gives SN-PA-1 to SN-PA-4.
            const QString sn = QStringLiteral("%1-%2").arg(stem).arg(i + 1);
            // Entered in the table before the signal, so whoever hears of the device can already
            // look it up. `devices` keeps the order of announcement, which cases use to match a
            // device to its serial number.
            devices.push_back(addDevice(sn));
            emit IPCEvent::Instance()->sig_addDevice(group, sn);
            sns << sn;
        }
        return sns;
    }

    template <typename T>
    T *child(const char *name) const
    {
        // The search covers the whole page at any depth, so a name in the tool bar or the right
        // column is found the same way.
        T *found = page->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QToolButton *stretch() const { return child<QToolButton>("tbtnStretch"); }
    QWidget *rightColumn() const { return child<QWidget>("widgetRight"); }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    QComboBox *groups() const { return child<QComboBox>("comboBoxGroups"); }
    // The page makes a plain FrmVideoPanel, not an OpenPanel. The members named through OpenPanel
    // are inherited from FrmVideoPanel, so these member pointers apply to the page's panel without
    // a cast.
    FrmVideoWidget *cell(int position) const { return (panel->*(&OpenPanel::videoWidgets)).at(position); }
    bool patrolling() const { return panel->*(&OpenPanel::isPatrolling); }
    QStringList patrolList() const { return panel->*(&OpenPanel::patrolDevices); }

    // An idle cell gives an empty string, so a result also shows where the gaps are: three devices
    // on four cells end in one empty entry.
    QStringList shownAt(int first, int count) const
    {
        QStringList out;
        for (int i = first; i < first + count; ++i) {
            out << (cell(i)->hasDevice() ? cell(i)->serialNumber() : QString());
        }
        return out;
    }

    std::vector<int> visiblePositions() const
    {
        std::vector<int> out;
        for (int i = 0; i < (panel->*(&OpenPanel::videoWidgets)).size(); ++i) {
            // isVisible() also needs every parent to be shown, which is why SetUp shows the page.
            if (cell(i)->isVisible()) {
                out.push_back(i);
            }
        }
        return out;
    }

    QString pageLabel() const { return child<QLabel>("labelPage")->text(); }

    std::unique_ptr<FrmVideoPreview> page;
    // Owned by the page and found by name, so it must not be used once `page` is reset.
    FrmVideoPanel *panel = nullptr;
    SystemConfig savedConfig;
    PatrolPara savedPatrol;
    QList<GroupPara> savedGroups;
    // A deque, because adding at its end leaves references to earlier devices valid.
    std::deque<Device> devices;
};

TEST_F(PreviewPage, TheFormHoldsPanelStretchButtonAndRightColumn)
{
    EXPECT_EQ(page->objectName(), QStringLiteral("FrmVideoPreviewClass"));
    EXPECT_EQ(page->windowTitle(), QStringLiteral("FrmVideoPreview"));
    auto *row = qobject_cast<QHBoxLayout *>(page->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->objectName(), QStringLiteral("horizontalLayout"));
    EXPECT_EQ(row->spacing(), 0);
    EXPECT_EQ(row->contentsMargins(), QMargins(3, 3, 3, 3));
    // Fatal, since itemAt() returns null past the end and the lines below use the result at once.
    // The same goes for the column further down.
    ASSERT_EQ(row->count(), 3);
    EXPECT_EQ(row->itemAt(0)->widget(), panel);
    EXPECT_EQ(row->itemAt(1)->widget(), stretch());
    EXPECT_EQ(row->itemAt(2)->widget(), rightColumn());

    // A right arrow stands for the expanded column, the state the page starts in; collapsing turns
    // it left.
    EXPECT_EQ(stretch()->arrowType(), Qt::RightArrow);
    EXPECT_EQ(stretch()->text(), QStringLiteral("..."));
    EXPECT_EQ(stretch()->maximumWidth(), 15);
    EXPECT_EQ(stretch()->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(rightColumn()->maximumWidth(), 270);
    EXPECT_EQ(rightColumn()->property("form").toString(), QStringLiteral("toolBar"));

    auto *column = qobject_cast<QVBoxLayout *>(rightColumn()->layout());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->objectName(), QStringLiteral("verticalLayout_2"));
    EXPECT_EQ(column->spacing(), 6);
    EXPECT_EQ(column->contentsMargins(), QMargins(6, 6, 6, 6));
    ASSERT_EQ(column->count(), 2);
    // The cast fails for a plain QWidget, so this also proves that the form holds the real tree
    // and not a placeholder.
    auto *tree = qobject_cast<FrmDeviceTree *>(column->itemAt(0)->widget());
    auto *ptz = qobject_cast<FrmIpcPtz *>(column->itemAt(1)->widget());
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(ptz, nullptr);
    EXPECT_EQ(tree->objectName(), QStringLiteral("widgetTree"));
    EXPECT_EQ(tree->property("form").toString(), QStringLiteral("toolBar"));
    EXPECT_EQ(ptz->objectName(), QStringLiteral("widgetPtz"));
    EXPECT_EQ(ptz->minimumSize(), QSize(0, 0));
    EXPECT_TRUE(rightColumn()->isVisible());
    EXPECT_TRUE(tree->isVisible());
}

// A platform login has the tree announce its default group while it is
// being built: the panel, made first, has its tool bar listening by then.
TEST_F(PreviewPage, TheGroupTheTreeAnnouncesWhileBuiltReachesTheToolBar)
{
    // Set just around the construction, because the announcement happens while the tree is being
    // built.
    AppData::LoginMethod = 1;
    FrmVideoPreview fresh;
    AppData::LoginMethod = 0;
    auto *tree = fresh.findChild<FrmDeviceTree *>(QStringLiteral("widgetTree"));
    auto *list = fresh.findChild<QComboBox *>(QStringLiteral("comboBoxGroups"));
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(tree->getTopItem()->childCount(), 1);
    // The name is read from the tree instead of being spelled out here, so the case does not
    // depend on what the default group is called.
    const QString name = tree->getTopItem()->child(0)->text(0);
    EXPECT_FALSE(name.isEmpty());
    // "All" and the announced group. A panel made after the tree would have missed the signal and
    // have one item.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(1), name);
}

TEST_F(PreviewPage, FullScreenHidesTheColumnAndKeepsItsCollapsedState)
{
    struct Row {
        const char *name;
        bool collapse;
        Qt::ArrowType arrowAfter;
        bool columnAfter;
    };
    const Row rows[] = {
        {"expanded", false, Qt::RightArrow, true},
        {"collapsed", true, Qt::LeftArrow, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows use the same page, so each must start expanded; the second click at the end of
        // a collapsed row restores that.
        ASSERT_EQ(stretch()->arrowType(), Qt::RightArrow);
        if (row.collapse) {
            stretch()->click();
            EXPECT_EQ(stretch()->arrowType(), Qt::LeftArrow);
            EXPECT_FALSE(rightColumn()->isVisible());
            // The button stays when the column goes, as it is the way to bring it back. Full
            // screen hides both.
            EXPECT_TRUE(stretch()->isVisible());
        }
        emit AppEvent::Instance()->sig_videoFullScreen(true);
        EXPECT_FALSE(rightColumn()->isVisible());
        EXPECT_FALSE(stretch()->isVisible());
        emit AppEvent::Instance()->sig_videoFullScreen(false);
        EXPECT_TRUE(stretch()->isVisible());
        EXPECT_EQ(stretch()->arrowType(), row.arrowAfter);
        // Leaving full screen must not simply show the column again: one collapsed beforehand
        // stays collapsed.
        EXPECT_EQ(rightColumn()->isVisible(), row.columnAfter);
        if (row.collapse) {
            stretch()->click();
            EXPECT_EQ(stretch()->arrowType(), Qt::RightArrow);
            EXPECT_TRUE(rightColumn()->isVisible());
        }
    }
}

TEST_F(PreviewPage, StartPatrolWithAllPatrolsEveryDeviceOfTheTree)
{
    const QStringList hall = announce(QStringLiteral("Hall"), QStringLiteral("SN-PA"), 4);
    const QStringList yard = announce(QStringLiteral("Yard"), QStringLiteral("SN-PB"), 2);
    // Patrol order: groups in the order they were announced, and within each its devices in
    // theirs.
    const QStringList all = hall + yard;
    // Away from page 1 first: the start goes back to it.
    button("btnPageNext")->click();
    ASSERT_EQ(pageLabel(), QStringLiteral("2/16"));
    groups()->setCurrentIndex(0);
    button("btnStartPatrol")->click();

    EXPECT_TRUE(patrolling());
    EXPECT_EQ(patrolList(), all);
    // The state is 1 for a patrol of everything, 2 for one of a group and 0 when stopped.
    EXPECT_EQ(AppData::patrolPara().State, 1);
    // Six devices on pages of four fill cells 0 to 5, so the second page has two empty cells.
    EXPECT_EQ(shownAt(0, 8), (all + QStringList{QString(), QString()}));
    EXPECT_EQ(visiblePositions(), range(0, 4));
    EXPECT_EQ(pageLabel(), QStringLiteral("1/16"));
    EXPECT_FALSE(button("btnStartPatrol")->isVisible());
    EXPECT_TRUE(button("btnStopPatrol")->isVisible());
    EXPECT_FALSE(groups()->isEnabled());
    EXPECT_FALSE(button("btnPageNext")->isEnabled());

    // Called by hand in place of the timer. Six devices need two pages, so the first step shows
    // cells 4 to 7 and the second wraps to the first page instead of going on to page 3 of 16.
    panel->slot_handlePatrolTimeout();
    EXPECT_EQ(visiblePositions(), range(4, 4));
    EXPECT_EQ(pageLabel(), QStringLiteral("2/16"));
    panel->slot_handlePatrolTimeout();
    EXPECT_EQ(visiblePositions(), range(0, 4));
    EXPECT_EQ(pageLabel(), QStringLiteral("1/16"));
    for (int i = 0; i < all.size(); ++i) {
        // The devices were announced in patrol order, so cell i plays device i, including those on
        // the page not in view.
        EXPECT_TRUE(waitPlaying(cell(i), devices.at(i))) << i;
    }

    button("btnStopPatrol")->click();
    EXPECT_FALSE(patrolling());
    // The timer has to stop too, or a later tick would still turn the page.
    EXPECT_FALSE((panel->*(&OpenPanel::patrolTimer))->isActive());
    EXPECT_EQ(AppData::patrolPara().State, 0);
    EXPECT_TRUE(button("btnStartPatrol")->isVisible());
    EXPECT_TRUE(groups()->isEnabled());
}

TEST_F(PreviewPage, StartPatrolWithAGroupPatrolsThatGroupOnly)
{
    announce(QStringLiteral("Hall"), QStringLiteral("SN-QA"), 2);
    const QStringList yard = announce(QStringLiteral("Yard"), QStringLiteral("SN-QB"), 3);
    // findText() gives -1 for a missing text, which would deselect the list; the assertion below
    // catches that before the patrol starts.
    groups()->setCurrentIndex(groups()->findText(QStringLiteral("Yard")));
    ASSERT_EQ(groups()->currentText(), QStringLiteral("Yard"));
    button("btnStartPatrol")->click();

    EXPECT_TRUE(patrolling());
    // Hall was announced first and has devices of its own, so a patrol that ignored the group
    // would list them here.
    EXPECT_EQ(patrolList(), yard);
    EXPECT_EQ(AppData::patrolPara().State, 2);
    EXPECT_EQ(shownAt(0, 4), (yard + QStringList{QString()}));
    EXPECT_EQ(visiblePositions(), range(0, 4));

    // One more device for the patrolled group is appended to the list.
    const QStringList more = announce(QStringLiteral("Yard"), QStringLiteral("SN-QC"), 1);
    // The patrol is still running here, so the new device joins it without a restart.
    EXPECT_EQ(patrolList(), yard + more);
}

TEST_F(PreviewPage, StopAllThroughTheTreeAndCloseAllVideoEmptyEveryCell)
{
    const QStringList sns = announce(QStringLiteral("Hall"), QStringLiteral("SN-CA"), 3);
    emit IPCEvent::Instance()->sig_startPreviewAll();
    for (int i = 0; i < sns.size(); ++i) {
        // Cells are looked up by serial number, as this case does not depend on where the previews
        // land.
        ASSERT_TRUE(waitPlaying(panel->getVideoWidget(sns.at(i)), devices.at(i))) << i;
    }
    page->closeAllVideo();
    for (int i = 0; i < (panel->*(&OpenPanel::videoWidgets)).size(); ++i) {
        EXPECT_FALSE(cell(i)->hasDevice()) << i;
        EXPECT_FALSE(cell(i)->isRunning()) << i;
    }
    for (const QString &sn : sns) {
        EXPECT_EQ(panel->getVideoWidget(sn), nullptr) << sn.toStdString();
    }

    // Started a second time because the cells are now empty; it also shows that they can be used
    // again after closing.
    emit IPCEvent::Instance()->sig_startPreviewAll();
    for (int i = 0; i < sns.size(); ++i) {
        ASSERT_TRUE(waitPlaying(panel->getVideoWidget(sns.at(i)), devices.at(i))) << i;
    }
    button("btnStop")->click();
    for (const QString &sn : sns) {
        EXPECT_EQ(panel->getVideoWidget(sn), nullptr) << sn.toStdString();
        // Stopping through the button also leaves no stored window for the device, shown by -1;
        // after closeAllVideo() the case checks the cells alone.
        EXPECT_EQ(storedWindow(sn), -1) << sn.toStdString();
    }
}

TEST_F(PreviewPage, RefreshPreviewVisibleFocusesTheFirstIdleCell)
{
    const QStringList sns = announce(QStringLiteral("Hall"), QStringLiteral("SN-RA"), 1);
    // Started in cell 0 explicitly, so the first idle cell is known to be 1.
    panel->onStartPreviewDevice(sns.first(), 1, 0);
    ASSERT_TRUE(waitPlaying(cell(0), devices.front()));
    page->refreshPreviewVisible(true);
    EXPECT_EQ(panel->*(&OpenPanel::currentWidget), cell(1));
}

}  // namespace
}  // namespace gridpanel_test
