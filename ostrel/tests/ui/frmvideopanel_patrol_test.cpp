// ctest-shards: 3
// The grid panel's patrol: pages of the patrol list at the stored interval,
// the wrap, the 64-device limit, stopping with the stored state, and the
// list's upkeep while devices and groups change.
#include <climits>

#include "frmvideopanel_testing.h"

namespace gridpanel_test {
namespace {

// Starts every case on a grid of four windows with a timer that stays quiet, and adds helpers to
// create devices in bulk and to read back what the panel shows and what it asked of the hub.
class Patrol : public GridPanel
{
protected:
    void SetUp() override
    {
        // Comes first because it prepares the panel that the lines below use.
        GridPanel::SetUp();
        // Long enough never to fire: the cases step by hand unless they
        // shorten the timer themselves.
        setPatrolInterval(3600);
        // Four windows from position 0, so a page is four positions unless a case picks another
        // layout.
        panel->onChangeVideoPanelClicked(QStringLiteral("1_4"), 4, 0);
    }

    // Adds n devices and returns their serials in the order they were added, which the cases use
    // as the patrol order. Cases that only look at placement pass false and do without streams.
    QStringList addAll(const QString &stem, int n, bool reachable = true)
    {
        QStringList sns;
        for (int i = 0; i < n; ++i) {
            // Numbers start at one and are padded to two digits: stem SN-P6 with n = 6 gives
            // SN-P6-01 to SN-P6-06.
            const QString sn = QStringLiteral("%1-%2").arg(stem).arg(i + 1, 2, 10, QLatin1Char('0'));
            add(sn, reachable);
            sns << sn;
        }
        return sns;
    }

    // The serial number at each of the first positions, empty for an idle cell.
    QStringList shownAt(int first, int count) const
    {
        // Idle cells add an empty string instead of being skipped, so the result has exactly count
        // entries and entry i belongs to position first + i.
        QStringList out;
        for (int i = first; i < first + count; ++i) {
            out << (panel->at(i)->hasDevice() ? panel->at(i)->serialNumber() : QString());
        }
        return out;
    }

    // Finds the label by its object name, so renaming it in the tool bar breaks this helper.
    QString pageLabelOf() const
    {
        return panel->panelToolBar->findChild<QLabel *>(QStringLiteral("labelPage"))->text();
    }

    // The recorder keeps all events in one list with the kind in the sn field. For "page", a is
    // the page number and b the number of pages; for "panel", a is the number of windows and b the
    // first position.
    static std::vector<Request> pagesOf(const HubRecorder &hub, const QString &kind)
    {
        std::vector<Request> out;
        for (const Request &r : hub.events) {
            if (r.sn == kind) {
                out.push_back(r);
            }
        }
        return out;
    }
};

TEST_F(Patrol, SixDevicesOverFourWindowsTakeTwoPagesAndWrap)
{
    // Six devices fill positions 0 to 5. Pages are 0 to 3 and 4 to 7, so the second has two idle
    // cells.
    const QStringList sns = addAll(QStringLiteral("SN-P6"), 6);
    HubRecorder hub;
    panel->onStartPatrol(sns);
    EXPECT_TRUE(panel->isPatrolling);
    EXPECT_TRUE(panel->patrolTimer->isActive());
    EXPECT_EQ(panel->patrolTimer->interval(), 3600 * 1000);
    EXPECT_EQ(shownAt(0, 8), (sns + QStringList{QString(), QString()}));
    EXPECT_EQ(visiblePositions(), range(0, 4));
    // LayoutFirst is where the next step begins, counted from one: 5 while the first page shows,
    // and 1 again once the second does.
    EXPECT_EQ(AppData::LayoutFirst, 5);

    // The slot is called directly, as the timer would not fire for an hour.
    panel->slot_handlePatrolTimeout();
    // patrolIndex is the first position of the page now on screen, also counted from one, while
    // LayoutFirst already points at the next page.
    EXPECT_EQ(panel->patrolIndex, 5);
    EXPECT_EQ(visiblePositions(), range(4, 4)) << "two devices and two idle cells";
    EXPECT_EQ(AppData::LayoutFirst, 1) << "wrapped after the last page";

    panel->slot_handlePatrolTimeout();
    EXPECT_EQ(visiblePositions(), range(0, 4));
    // The start requests a page itself, so two steps make three requests. The total of 16 is the
    // 64 positions divided by 4 windows, not the number of pages the devices need.
    EXPECT_EQ(pagesOf(hub, QStringLiteral("page")),
              (std::vector<Request>{{QStringLiteral("page"), 1, 16},
                                    {QStringLiteral("page"), 2, 16},
                                    {QStringLiteral("page"), 1, 16}}));
    EXPECT_EQ(pagesOf(hub, QStringLiteral("panel")),
              (std::vector<Request>{{QStringLiteral("panel"), 4, 0},
                                    {QStringLiteral("panel"), 4, 4},
                                    {QStringLiteral("panel"), 4, 0}}));
    EXPECT_EQ(pageLabelOf(), QStringLiteral("1/16"));
    EXPECT_EQ(logged(QStringLiteral("start patrol..."), Logger::Info), 1);
    EXPECT_EQ(logged(QStringLiteral("patrol [screen:4][index:5]"), Logger::Info), 1);
    EXPECT_EQ(logged(QStringLiteral("patrol [screen:4][index:1]"), Logger::Info), 2);
    // Includes positions 4 and 5, which are hidden again by now: a device need not be on the
    // visible page to play. The devices list matches sns because this case adds nothing else.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(waitPlaying(panel->at(i), devices.at(i))) << i;
        EXPECT_EQ(storedWindow(sns.at(i)), i);
    }
}

TEST_F(Patrol, TheTimerStepsOnItsOwn)
{
    const QStringList sns = addAll(QStringLiteral("SN-PT"), 6, false);
    HubRecorder hub;
    panel->onStartPatrol(sns);
    // Shortened after the start, because onStartPatrol sets the interval from the stored seconds
    // and would undo an earlier change.
    panel->patrolTimer->setInterval(20);
    // The start accounts for the first entry, so four entries need at least three timeouts.
    EXPECT_TRUE(waitUntilPumping([&] { return pagesOf(hub, QStringLiteral("page")).size() >= 4; }));
    panel->onStopPatrol();
    const std::vector<Request> pages = pagesOf(hub, QStringLiteral("page"));
    // More than four pages may have arrived, so the alternation is checked for all of them: page 1
    // at even entries, page 2 at odd ones.
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages.at(i), (Request{QStringLiteral("page"), i % 2 == 0 ? 1 : 2, 16})) << i;
    }
}

TEST_F(Patrol, TheIntervalIsTheStoredSecondsAndAtLeastOne)
{
    // Zero and negative values are raised to one second. INT_MAX seconds do not fit an int once
    // turned into milliseconds, so they are cut to whole seconds that do: 2147483647 / 1000 * 1000
    // = 2147483000.
    const struct {
        int seconds;
        int ms;
    } rows[] = {{10, 10000}, {1, 1000}, {0, 1000}, {-7, 1000}, {INT_MAX, INT_MAX / 1000 * 1000}};
    const QStringList sns = addAll(QStringLiteral("SN-PI"), 1, false);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.seconds);
        setPatrolInterval(row.seconds);
        panel->onStartPatrol(sns);
        EXPECT_EQ(panel->patrolTimer->interval(), row.ms);
        // Needed in every round: a start during a patrol is ignored, so the next row would
        // otherwise still see this row's interval.
        panel->onStopPatrol();
    }
}

TEST_F(Patrol, ThreeDevicesStayOnOnePageAndArePlacedAgainEachStep)
{
    const QStringList sns = addAll(QStringLiteral("SN-P3"), 3, false);
    // Not on the patrol list, but shown at position 3, inside the page the patrol is about to use.
    const Device &other = add(QStringLiteral("SN-OTHER"), false);
    panel->onStartPreviewDevice(other.sn, 1, 3);
    HubRecorder hub;
    panel->onStartPatrol(sns);
    EXPECT_EQ(shownAt(0, 4), (sns + QStringList{QString()}));
    EXPECT_EQ(panel->getVideoWidget(other.sn), nullptr) << "not patrolled: stopped and unbound";
    // Three devices fit into four windows, so the next step already wraps to the first page.
    EXPECT_EQ(AppData::LayoutFirst, 1);

    // Cells swapped behind the patrol's back, and an outsider in the page.
    panel->exchangeVideoWidgets(panel->at(0), panel->at(2));
    panel->onStartPreviewDevice(other.sn, 1, 1);
    // The swap turns 01, 02, 03 into 03, 02, 01, and the outsider then takes the middle cell from
    // 02. All three positions are now wrong for the step to repair.
    ASSERT_EQ(shownAt(0, 3), (QStringList{sns.at(2), other.sn, sns.at(0)}));
    // Kept as a widget pointer, because the step moves the cell away and at(1) then returns
    // another one.
    FrmVideoWidget *outsider = panel->at(1);
    panel->slot_handlePatrolTimeout();
    EXPECT_EQ(shownAt(0, 4), (sns + QStringList{QString()}));
    EXPECT_FALSE(outsider->hasDevice());
    EXPECT_EQ(panel->position(outsider), 127) << "moved out of use";
    // Page 1 is requested twice: a patrol with a single page still lays it out again on every
    // step.
    EXPECT_EQ(pagesOf(hub, QStringLiteral("page")),
              (std::vector<Request>{{QStringLiteral("page"), 1, 16}, {QStringLiteral("page"), 1, 16}}));
    EXPECT_EQ(visiblePositions(), range(0, 4));
}

TEST_F(Patrol, OnlyTheFirst64DevicesArePatrolledAndTheLastPageWraps)
{
    // With 16 windows the 64 positions make four pages.
    panel->onChangeVideoPanelClicked(QStringLiteral("1_16"), 16, 0);
    const QStringList sns = addAll(QStringLiteral("SN-P70"), 70, false);
    HubRecorder hub;
    panel->onStartPatrol(sns);
    // The start shows page 1, so four steps go through 2, 3 and 4 and back to 1.
    for (int step = 0; step < 4; ++step) {
        panel->slot_handlePatrolTimeout();
    }
    // After the full round all 64 positions are still filled in list order, and the last six of
    // the 70 devices never got a cell.
    EXPECT_EQ(shownAt(0, 64), sns.mid(0, 64));
    for (int i = 64; i < 70; ++i) {
        EXPECT_EQ(panel->getVideoWidget(sns.at(i)), nullptr) << i;
    }
    std::vector<int> pages;
    for (const Request &r : pagesOf(hub, QStringLiteral("page"))) {
        EXPECT_EQ(r.b, 4);
        pages.push_back(r.a);
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 1}));
    // Page 1 is on screen, so the next one begins at position 16, which is 17 counted from one.
    EXPECT_EQ(AppData::LayoutFirst, 17);
    EXPECT_EQ(visiblePositions(), range(0, 16));
}

TEST_F(Patrol, RepeatsAndUnknownSerialsDoNoHarm)
{
    const QStringList sns = addAll(QStringLiteral("SN-PR"), 2, false);
    panel->onStartPatrol({sns.at(0), sns.at(0), QStringLiteral("SN-UNKNOWN"), sns.at(1)});
    panel->slot_handlePatrolTimeout();
    EXPECT_NE(panel->getVideoWidget(sns.at(0)), nullptr);
    // Every list entry uses up a position, even a repeat or an unknown serial. The second device
    // is entry 3 of the list and so lands at position 3, not 1.
    EXPECT_EQ(panel->position(panel->getVideoWidget(sns.at(1))), 3);
    // At least one, since the step places the page again and may log the unknown serial once more.
    EXPECT_GE(logged(QStringLiteral("SN-UNKNOWN not find"), Logger::Error), 1);
}

TEST_F(Patrol, StopStoresStateZeroAndKeepsTheList)
{
    PatrolPara stored;
    stored.State = 2;
    stored.Group = QStringLiteral("Yard");
    AppData::setPatrolPara(stored);
    // Put into memory and into the database alike, so that the stop can be seen to change both
    // copies.
    ASSERT_TRUE(UserDBV2::Instance()->updatePatrolPara(stored));
    const QStringList sns = addAll(QStringLiteral("SN-PS"), 2, false);
    panel->onStartPatrol(sns);
    // A second start while on is ignored.
    panel->onStartPatrol({QStringLiteral("SN-ELSE")});
    EXPECT_EQ(panel->patrolDevices, sns);

    // Sent as a signal instead of a direct call, which also covers the panel's connection to it.
    emit IPCEvent::Instance()->sig_stopPatrol();
    EXPECT_FALSE(panel->isPatrolling);
    EXPECT_FALSE(panel->patrolTimer->isActive());
    EXPECT_EQ(panel->patrolDevices, sns);
    EXPECT_EQ(AppData::patrolPara().State, 0);
    // Read back from the database: the stop resets State to 0 and leaves the group name as it was.
    PatrolPara onDisk;
    ASSERT_TRUE(UserDBV2::Instance()->getPatrolPara(onDisk));
    EXPECT_EQ(onDisk.State, 0);
    EXPECT_EQ(onDisk.Group, QStringLiteral("Yard"));
    EXPECT_EQ(logged(QStringLiteral("stop patrol..."), Logger::Info), 1);
    EXPECT_EQ(shownAt(0, 2), sns) << "the page on screen stays";

    // The hub's start request begins a new patrol.
    emit IPCEvent::Instance()->sig_startPatrol({sns.at(1)});
    // The earlier start was ignored only because a patrol was on; after the stop, the new list
    // replaces the old one from position 0.
    EXPECT_TRUE(panel->isPatrolling);
    EXPECT_EQ(shownAt(0, 1), QStringList{sns.at(1)});
}

TEST_F(Patrol, TheListFollowsTheGroupWhileTheTimerRuns)
{
    PatrolPara patrol;
    // With State 2 the patrol is tied to the group named below, so additions to other groups do
    // not count.
    patrol.State = 2;
    patrol.Group = QStringLiteral("Yard");
    AppData::setPatrolPara(patrol);
    const QStringList sns = addAll(QStringLiteral("SN-PU"), 4, false);
    IPCEvent *ipc = IPCEvent::Instance();
    panel->onStartPatrol({sns.at(0), sns.at(1)});

    // Sent twice to show that a serial enters the list once. The device added to Gate stays out.
    emit ipc->sig_addDevice(QStringLiteral("Yard"), sns.at(2));
    emit ipc->sig_addDevice(QStringLiteral("Yard"), sns.at(2));
    emit ipc->sig_addDevice(QStringLiteral("Gate"), sns.at(3));
    EXPECT_EQ(panel->patrolDevices, (QStringList{sns.at(0), sns.at(1), sns.at(2)}));

    // The removal reaches the cell as well as the list, so the device no longer has a widget.
    emit ipc->sig_removeDevice(sns.at(1));
    EXPECT_EQ(panel->patrolDevices, (QStringList{sns.at(0), sns.at(2)}));
    EXPECT_EQ(panel->getVideoWidget(sns.at(1)), nullptr);

    emit ipc->sig_renameGroup(QStringLiteral("Yard"), QStringLiteral("Front"));
    EXPECT_EQ(AppData::patrolPara().Group, QStringLiteral("Front"));
    PatrolPara onDisk;
    ASSERT_TRUE(UserDBV2::Instance()->getPatrolPara(onDisk));
    EXPECT_NE(onDisk.Group, QStringLiteral("Front")) << "renamed in memory only";
    // The patrol already follows Front, so a rename of Yard no longer concerns it and the name
    // stays.
    emit ipc->sig_renameGroup(QStringLiteral("Yard"), QStringLiteral("Back"));
    EXPECT_EQ(AppData::patrolPara().Group, QStringLiteral("Front"));

    // Arguments are the old group, the new group and the serial. Leaving the patrolled group takes
    // the device off the list; joining it appends the device, once even if announced twice.
    emit ipc->sig_switchDevGroup(QStringLiteral("Front"), QStringLiteral("Gate"), sns.at(0));
    EXPECT_EQ(panel->patrolDevices, QStringList{sns.at(2)});
    emit ipc->sig_switchDevGroup(QStringLiteral("Gate"), QStringLiteral("Front"), sns.at(3));
    emit ipc->sig_switchDevGroup(QStringLiteral("Gate"), QStringLiteral("Front"), sns.at(3));
    EXPECT_EQ(panel->patrolDevices, (QStringList{sns.at(2), sns.at(3)}));

    // Paused, as during alarm popups: only adding still follows.
    panel->patrolTimer->stop();
    emit ipc->sig_removeDevice(QStringLiteral("SN-PU-ABSENT"));
    emit ipc->sig_switchDevGroup(QStringLiteral("Front"), QStringLiteral("Gate"), sns.at(3));
    emit ipc->sig_renameGroup(QStringLiteral("Front"), QStringLiteral("Side"));
    // Front is still the patrolled group because the rename just before was ignored. Adding
    // depends on isPatrolling, which is still true, and not on the stopped timer.
    emit ipc->sig_addDevice(QStringLiteral("Front"), sns.at(0));
    EXPECT_EQ(panel->patrolDevices, (QStringList{sns.at(2), sns.at(3), sns.at(0)}));
    EXPECT_EQ(AppData::patrolPara().Group, QStringLiteral("Front"));
    // Put back by hand, since this serial left the list earlier, so that the direct call below has
    // something it could remove.
    panel->patrolDevices.append(sns.at(1));
    panel->onRemoveDevice(sns.at(1));
    EXPECT_TRUE(panel->patrolDevices.contains(sns.at(1))) << "removal is gated by the running timer";
}

TEST_F(Patrol, AllDevicesTakeAnyGroupAndIgnoreGroupSwitches)
{
    PatrolPara patrol;
    // With State 1 the group name is not consulted: an addition to any group joins the list, and a
    // switch between groups removes nothing.
    patrol.State = 1;
    AppData::setPatrolPara(patrol);
    IPCEvent *ipc = IPCEvent::Instance();
    // These serials belong to no added device. That is enough here, as only the list is examined.
    panel->onStartPatrol({QStringLiteral("SN-A")});
    emit ipc->sig_addDevice(QStringLiteral("Anything"), QStringLiteral("SN-B"));
    emit ipc->sig_switchDevGroup(QString(), QStringLiteral("Gate"), QStringLiteral("SN-A"));
    EXPECT_EQ(panel->patrolDevices, (QStringList{QStringLiteral("SN-A"), QStringLiteral("SN-B")}));

    panel->onStopPatrol();
    emit ipc->sig_addDevice(QStringLiteral("Anything"), QStringLiteral("SN-C"));
    EXPECT_EQ(panel->patrolDevices.size(), 2) << "adding is gated by the patrol";
}

TEST_F(Patrol, ARemovedDeviceLeavesEveryPlaceInTheList)
{
    const QStringList sns = addAll(QStringLiteral("SN-PD"), 2, false);
    // The first device stands at entries 0 and 2, so one removal has to clear two places and leave
    // the entry between them.
    panel->onStartPatrol({sns.at(0), sns.at(1), sns.at(0)});
    // The cell's removal takes the first entry, the list upkeep the rest.
    emit IPCEvent::Instance()->sig_removeDevice(sns.at(0));
    EXPECT_EQ(panel->patrolDevices, QStringList{sns.at(1)});
    // The removal also drops the stored window, so the device keeps no place in the grid.
    EXPECT_EQ(storedWindow(sns.at(0)), -1);
}

}  // namespace
}  // namespace gridpanel_test
