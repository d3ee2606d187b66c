// The weekly spans in force at a moment, and what the worker does outside them.
#include <atomic>

#include <gtest/gtest.h>

#include "recordworker_testing.h"
#include "testsupport/wait_qt.h"
#include "ui/frmrecordschedule/scheduletime.h"

namespace {

// Checks ScheduleTime::inForce at fixed moments, then what RecordScheduleThread signals when it
// ticks. The worker takes its schedule from the record shared through AppData, so each test stores
// that record before ticking. Most tests call the worker's slots directly on the test thread and
// can count signals as soon as a call returns. The last one runs the worker on its own thread and
// has to pump events while it waits.
QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 27 + day), QTime(hour, minute));  // day 1 = Monday 28th
}

TEST(ScheduleTime, SpansCoverBeginUpToEnd)
{
    RecordTimeConfig office;
    // Spans count minutes from midnight: 480 is 8:00 and 1020 is 17:00. The end is exclusive, so
    // 16:59, minute 1019, is the last one inside.
    office.Monday = {RecordTimeSpan{480, 1020}};
    struct Case {
        QDateTime now;
        bool inForce;
    };
    const Case cases[] = {
        {at(1, 7, 59), false}, {at(1, 8, 0), true},   {at(1, 16, 59), true},
        {at(1, 17, 0), false}, {at(2, 12, 0), false},  // Tuesday has no span
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ScheduleTime::inForce(office, c.now), c.inForce) << c.now.toString().toStdString();
    }

    const RecordTimeConfig always = recordtest::allDay();
    for (const QDateTime &now : {at(0, 23, 59), at(1, 0, 0), at(7, 23, 59)}) {
        EXPECT_TRUE(ScheduleTime::inForce(always, now)) << now.toString().toStdString();
    }

    RecordTimeConfig bad;
    // None of these covers a moment: the first is empty, the second runs backwards and the third
    // ends as the day begins.
    bad.Monday = {RecordTimeSpan{600, 600}, RecordTimeSpan{900, 300}, RecordTimeSpan{-5, 0}};
    // 10:00 is minute 600, the begin of the empty span.
    EXPECT_FALSE(ScheduleTime::inForce(bad, at(1, 10, 0)));
    // 04:00 is minute 240. It would be inside if 900 to 300 were read as running over midnight.
    EXPECT_FALSE(ScheduleTime::inForce(bad, at(1, 4, 0)));
}

TEST(ScheduleTime, ADayWithoutSpansStopsEveryListedDeviceEachTick)
{
    recordtest::Rig rig;
    rig.use(RecordScheduleThread::STOP_RECORD_WHEN_FULL, {QStringLiteral("/")}, QString());
    RecordSchedule schedule = AppData::recordSchedule();
    // The Rig's clock stands at Monday noon, so clearing Monday alone puts the ticks outside every
    // span.
    schedule.timeConfig.Monday.clear();
    AppData::setRecordSchedule(schedule);
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-A"), QStringLiteral("SN-B")});

    rig.worker->onTimerTimeout();
    rig.worker->onTimerTimeout();
    // Two ticks times two devices: the stop is repeated on each tick, not sent only on a change.
    ASSERT_EQ(rig.states.count(), 4);
    for (const QList<QVariant> &state : rig.states) {
        EXPECT_FALSE(state.at(1).toBool());
    }
    EXPECT_EQ(rig.states.at(0).at(0).toString(), QStringLiteral("SN-A"));
    // Index 3 is the second device of the second tick, as states follow the order of the list.
    EXPECT_EQ(rig.states.at(3).at(0).toString(), QStringLiteral("SN-B"));
    // Being outside the spans does not end the schedule, so no stopped signal goes out.
    EXPECT_EQ(rig.stopped.count(), 0);
}

TEST(ScheduleTime, AnUnknownPolicyDoesNothingInForce)
{
    recordtest::Rig rig;
    // use() fills every day, so the tick is in force and the outcome depends on the policy alone.
    rig.use(7, {QStringLiteral("/")}, QString());
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-A")});
    rig.worker->onTimerTimeout();
    EXPECT_EQ(rig.states.count(), 0);
    EXPECT_EQ(rig.stopped.count(), 0);
    EXPECT_EQ(rig.curDisk(), QString());
}

TEST(ScheduleList, AddsAsTheyComeAndRemovesEveryOccurrence)
{
    recordtest::Rig rig;
    RecordSchedule schedule;
    AppData::setRecordSchedule(schedule);  // no span at all: every tick stops the list
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-A"), QStringLiteral("SN-B")});
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-A")});
    rig.worker->onTimerTimeout();
    // SN-A was added twice and is listed twice, so one tick sends three states.
    EXPECT_EQ(rig.states.count(), 3);

    rig.worker->onDeleteFromRecordSchedule({QStringLiteral("SN-A")});
    rig.states.clear();
    rig.worker->onTimerTimeout();
    // One delete took out both entries of SN-A.
    ASSERT_EQ(rig.states.count(), 1);
    EXPECT_EQ(rig.states.at(0).at(0).toString(), QStringLiteral("SN-B"));

    // Removing while the schedule is off only shortens the list.
    rig.worker->onRemoveDevice(QStringLiteral("SN-B"));
    EXPECT_EQ(rig.stopped.count(), 0);
    rig.states.clear();
    rig.worker->onTimerTimeout();
    EXPECT_EQ(rig.states.count(), 0);

    // While it runs, removing the last device ends it with one signal.
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-C")});
    rig.worker->onStartSchedule();
    // A serial that is not listed leaves SN-C in place, so the schedule goes on.
    rig.worker->onRemoveDevice(QStringLiteral("SN-NOT-LISTED"));
    EXPECT_EQ(rig.stopped.count(), 0);
    rig.worker->onRemoveDevice(QStringLiteral("SN-C"));
    EXPECT_EQ(rig.stopped.count(), 1);
    // The text must match the worker's log line letter for letter. The count covers the whole
    // test, so emptying the list earlier, with the schedule off, logged nothing.
    EXPECT_EQ(rig.logged(QStringLiteral("record devices is emtpy")), 1);
}

TEST(RecordScheduleWorkerThread, TicksOnItsOwnThreadUntilStopped)
{
    recordtest::Rig rig;
    RecordSchedule schedule;  // no span: every tick reports the list as not recording
    // Set beforehand so that the wait for false at the end has a change to see.
    schedule.others.Started = true;
    AppData::setRecordSchedule(schedule);
    QObject receiver;  // on the test thread, so the states arrive queued
    std::atomic<int> falseStates{0};
    QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_updateRecordState, &receiver,
                     [&](QString, bool recording) { falseStates += recording ? 0 : 1; });

    ASSERT_TRUE(rig.worker->startThread(20));
    emit IPCEvent::Instance()->sig_addToRecordSchedule({QStringLiteral("SN-A")});
    rig.worker->startSchedule();
    // With one device listed, each tick adds one false state, so three of them mean the worker has
    // ticked repeatedly.
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return falseStates >= 3; }));

    rig.worker->stopSchedule();
    // The stop shows as Started turning false in the shared record, and is awaited before the
    // thread is told to quit.
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([] { return !AppData::recordSchedule().others.Started; }));
    rig.worker->quitThread();
}

}  // namespace
