// ctest-shards: 3
// The grid panel's alarm popups: counts per device in serial order, one
// popped-up cell at a time, the paused patrol, and every way the popups end.
#include "frmvideopanel_testing.h"

namespace gridpanel_test {
namespace {

class AlarmPopups : public GridPanel
{
protected:
    void SetUp() override
    {
        GridPanel::SetUp();
        setAlarmPopup(true);
        setPatrolInterval(3600);
        // The cases step by hand unless they shorten it.
        panel->alarmPopupTimer->setInterval(3600 * 1000);
    }

    // Bound but not started: the popups work on cells, not on streams.
    void placeIdle(const QString &sn, int position)
    {
        add(sn, false);
        panel->onStartPreviewDevice(sn, 1, position);
        ASSERT_EQ(panel->at(position)->serialNumber(), sn);
    }

    // The device whose cell is alone on the screen, empty when the grid shows.
    QString poppedUp() const
    {
        const std::vector<int> shown = visiblePositions();
        if (!panel->isMaximized || shown.size() != 1) {
            return QString();
        }
        return panel->at(shown.front())->serialNumber();
    }

    QMap<QString, int> counts() const { return panel->alarmCounts; }
};

const QString kA = QStringLiteral("SN-AL-A");
const QString kB = QStringLiteral("SN-AL-B");

TEST_F(AlarmPopups, DevicesPopUpInSerialOrderAndEndsLowerTheCounts)
{
    playing(kB, 1);
    playing(kA, 6);
    IPCEvent *ipc = IPCEvent::Instance();
    // Any type and any status other than 0 opens an alarm.
    emit ipc->sig_deviceAlarm(kB, 3, 5);
    EXPECT_EQ(poppedUp(), kB);
    EXPECT_TRUE(panel->alarmPopupTimer->isActive());
    EXPECT_EQ(panel->at(1)->getStreamType(), WYV_STREAM_MAIN) << "sub-stream on its 16-window tile";
    EXPECT_EQ(logged(QStringLiteral("alarm popup begin..."), Logger::Info), 1);

    emit ipc->sig_deviceAlarm(kA, 0, 1);
    EXPECT_EQ(poppedUp(), kB) << "a start while popping only counts";
    EXPECT_EQ(counts(), (QMap<QString, int>{{kA, 1}, {kB, 1}}));
    EXPECT_EQ(logged(QStringLiteral("alarm popup begin..."), Logger::Info), 1);

    panel->onAlarmPopupTimeout();
    EXPECT_EQ(poppedUp(), kA) << "after B, wrapping round";
    panel->onAlarmPopupTimeout();
    EXPECT_EQ(poppedUp(), kB);

    emit ipc->sig_deviceAlarm(kA, 0, 0);
    EXPECT_EQ(counts(), (QMap<QString, int>{{kA, 0}, {kB, 1}}));
    panel->onAlarmPopupTimeout();
    EXPECT_EQ(poppedUp(), kB) << "the only device with open alarms is shown again";
    EXPECT_EQ(counts(), (QMap<QString, int>{{kB, 1}}));

    // An end for a count of 0 keeps 0, and the entry goes at the next step.
    emit ipc->sig_deviceAlarm(kA, 0, 0);
    EXPECT_EQ(counts(), (QMap<QString, int>{{kA, 0}, {kB, 1}}));
    panel->onAlarmPopupTimeout();
    EXPECT_EQ(counts(), (QMap<QString, int>{{kB, 1}}));

    emit ipc->sig_deviceAlarm(kB, 0, 0);
    panel->onAlarmPopupTimeout();
    EXPECT_TRUE(counts().isEmpty());
    EXPECT_FALSE(panel->alarmPopupTimer->isActive());
    EXPECT_FALSE(panel->isMaximized);
    EXPECT_TRUE(panel->alarmSerialNumber.isEmpty());
    EXPECT_EQ(visiblePositions(), range(0, 16)) << "the grid page again";
    EXPECT_EQ(logged(QStringLiteral("stop alarm popup timer..."), Logger::Info), 1);
    EXPECT_EQ(logged(QStringLiteral("alarm popup end..."), Logger::Info), 1);
}

TEST_F(AlarmPopups, TheTimerVisitsTheDevicesInTurn)
{
    placeIdle(kA, 0);
    placeIdle(kB, 2);
    panel->alarmPopupTimer->setInterval(20);
    emit IPCEvent::Instance()->sig_deviceAlarm(kA, 0, 1);
    emit IPCEvent::Instance()->sig_deviceAlarm(kB, 0, 1);
    EXPECT_TRUE(waitUntilPumping([&] { return poppedUp() == kB; }));
    EXPECT_TRUE(waitUntilPumping([&] { return poppedUp() == kA; }));
    emit IPCEvent::Instance()->sig_deviceAlarm(kA, 0, 0);
    emit IPCEvent::Instance()->sig_deviceAlarm(kB, 0, 0);
    EXPECT_TRUE(waitUntilPumping([&] { return !panel->alarmPopupTimer->isActive(); }));
    EXPECT_EQ(visiblePositions(), range(0, 16));
}

TEST_F(AlarmPopups, APatrolIsPausedAndResumesAtItsPage)
{
    panel->onChangeVideoPanelClicked(QStringLiteral("1_4"), 4, 0);
    QStringList sns;
    for (int i = 0; i < 6; ++i) {
        sns << QStringLiteral("SN-AP-%1").arg(i);
        add(sns.back(), false);
    }
    panel->onStartPatrol(sns);
    panel->slot_handlePatrolTimeout();
    ASSERT_EQ(visiblePositions(), range(4, 4));
    ASSERT_EQ(panel->patrolIndex, 5);

    emit IPCEvent::Instance()->sig_deviceAlarm(sns.at(1), 0, 1);
    EXPECT_EQ(poppedUp(), sns.at(1));
    EXPECT_FALSE(panel->patrolTimer->isActive()) << "paused";
    EXPECT_TRUE(panel->isPatrolling);

    HubRecorder hub;
    emit IPCEvent::Instance()->sig_deviceAlarm(sns.at(1), 0, 0);
    panel->onAlarmPopupTimeout();
    EXPECT_EQ(visiblePositions(), range(4, 4)) << "the interrupted patrol page";
    EXPECT_TRUE(panel->patrolTimer->isActive());
    ASSERT_FALSE(hub.events.empty());
    EXPECT_EQ(hub.events.back(), (Request{QStringLiteral("page"), 2, 16}));
}

TEST_F(AlarmPopups, StoppingThePatrolMeanwhileRestoresTheGridPage)
{
    placeIdle(kA, 20);
    panel->onVideoPageNext();
    ASSERT_EQ(AppData::CurrentPage, 17);
    panel->onStartPatrol({kA});
    emit IPCEvent::Instance()->sig_deviceAlarm(kA, 1, 1);
    ASSERT_EQ(poppedUp(), kA);
    panel->onStopPatrol();

    HubRecorder hub;
    emit IPCEvent::Instance()->sig_deviceAlarm(kA, 1, 0);
    panel->onAlarmPopupTimeout();
    EXPECT_FALSE(panel->patrolTimer->isActive());
    EXPECT_EQ(hub.events, (std::vector<Request>{{QStringLiteral("panel"), 16, AppData::CurrentPage - 1}}));
    EXPECT_EQ(visiblePositions(), range(AppData::CurrentPage - 1, 16));
}

TEST_F(AlarmPopups, ALayoutChangeEndsThePopupsAndKeepsTheCounts)
{
    placeIdle(kA, 0);
    placeIdle(kB, 1);
    emit IPCEvent::Instance()->sig_deviceAlarm(kA, 0, 1);
    ASSERT_TRUE(panel->alarmPopupTimer->isActive());
    panel->onChangeVideoPanelClicked(QStringLiteral("1_9"), 9, 0);
    EXPECT_FALSE(panel->alarmPopupTimer->isActive());
    EXPECT_EQ(counts(), (QMap<QString, int>{{kA, 1}}));
    EXPECT_EQ(visiblePositions(), range(0, 9));
    EXPECT_EQ(logged(QStringLiteral("stop alarm popup timer..."), Logger::Info), 1);

    emit IPCEvent::Instance()->sig_deviceAlarm(kB, 0, 1);
    EXPECT_TRUE(panel->alarmPopupTimer->isActive()) << "the next alarm resumes them";
    EXPECT_EQ(poppedUp(), kA);
}

TEST_F(AlarmPopups, SwitchedOffNothingIsCountedNorForgotten)
{
    placeIdle(kA, 0);
    emit IPCEvent::Instance()->sig_deviceAlarm(kA, 0, 1);
    setAlarmPopup(false);
    emit IPCEvent::Instance()->sig_deviceAlarm(kB, 0, 1);
    emit IPCEvent::Instance()->sig_deviceAlarm(kA, 0, 1);
    emit IPCEvent::Instance()->sig_removeDevice(kA);
    EXPECT_EQ(counts(), (QMap<QString, int>{{kA, 1}}));
}

TEST_F(AlarmPopups, NotifyOffEmptiesTheCountsAndTheNextStepEnds)
{
    placeIdle(kA, 0);
    emit IPCEvent::Instance()->sig_deviceAlarm(kA, 0, 1);
    emit AppEvent::Instance()->sig_notifyAlarmPopup(true);
    EXPECT_EQ(counts().size(), 1);
    emit AppEvent::Instance()->sig_notifyAlarmPopup(false);
    EXPECT_TRUE(counts().isEmpty());
    EXPECT_TRUE(panel->alarmPopupTimer->isActive());
    panel->onAlarmPopupTimeout();
    EXPECT_FALSE(panel->alarmPopupTimer->isActive());
    EXPECT_FALSE(panel->isMaximized);
}

TEST_F(AlarmPopups, ADeviceWithoutACellIsSkippedAndTheNextStepMovesOn)
{
    placeIdle(kB, 3);
    const QString ghost = QStringLiteral("SN-AL-0-GHOST");
    emit IPCEvent::Instance()->sig_deviceAlarm(ghost, 0, 1);
    EXPECT_EQ(logged(QStringLiteral("failed to find ") + ghost, Logger::Error), 1);
    EXPECT_TRUE(panel->alarmPopupTimer->isActive());
    EXPECT_FALSE(panel->isMaximized);
    emit IPCEvent::Instance()->sig_deviceAlarm(kB, 0, 1);
    panel->onAlarmPopupTimeout();
    EXPECT_EQ(poppedUp(), kB);
    EXPECT_EQ(counts(), (QMap<QString, int>{{ghost, 1}, {kB, 1}})) << "its count stays";
    panel->onAlarmPopupTimeout();
    EXPECT_EQ(logged(QStringLiteral("failed to find ") + ghost, Logger::Error), 2);
}

TEST_F(AlarmPopups, RemovedAndStoppedDevicesAreForgotten)
{
    placeIdle(kA, 0);
    placeIdle(kB, 1);
    emit IPCEvent::Instance()->sig_deviceAlarm(kA, 0, 1);
    emit IPCEvent::Instance()->sig_deviceAlarm(kB, 0, 1);
    emit IPCEvent::Instance()->sig_stopPreviewDevice(kB, true, true);
    EXPECT_EQ(counts(), (QMap<QString, int>{{kA, 1}}));
    emit IPCEvent::Instance()->sig_removeDevice(kA);
    EXPECT_TRUE(counts().isEmpty());
    EXPECT_EQ(panel->getVideoWidget(kA), nullptr);
    panel->onAlarmPopupTimeout();
    ASSERT_FALSE(panel->alarmPopupTimer->isActive());
    // An empty serial number is counted like any other and finds no cell.
    emit IPCEvent::Instance()->sig_deviceAlarm(QString(), -4, 1);
    EXPECT_EQ(loggedExactly(QStringLiteral("failed to find "), Logger::Error), 1);
}

}  // namespace
}  // namespace gridpanel_test
