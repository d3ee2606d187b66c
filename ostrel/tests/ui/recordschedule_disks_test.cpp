// The recording worker's disk choice and clean-up, tick by tick, on tmpfs
// volumes of exact sizes.
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include "recordworker_testing.h"
#include "support/qtprinters.h"
#include "testvolumes/testvolumes.h"
#include "ui/frmrecordschedule/recorddisks.h"

namespace {

using recordtest::Rig;
using recordtest::writeFile;
using testvolumes::volume;

constexpr int Stop = RecordScheduleThread::STOP_RECORD_WHEN_FULL;
constexpr int Override = RecordScheduleThread::OVERRIDE_RECORD_WHEN_FULL;
constexpr qint64 MiB = 1048576;

QString rec(const QString &disk, const QString &rest)
{
    return volume(disk) + QStringLiteral("/Ostrel_Record/") + rest;
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

void runCase(const QStringList &volumes, const char *name)
{
    testvolumes::expectCasePasses(volumes, QStringLiteral("RecordDisksOnVolumes.DISABLED_") + QString::fromLatin1(name));
}

// ---- thresholds: 3072 free is enough, 3071 is not ----

TEST(RecordDisksOnVolumes, DISABLED_Thresholds)
{
    Rig rig;
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-GONE")});
    rig.worker->onStartSchedule();
    const QString c = volume(QStringLiteral("c"));
    const QString d = volume(QStringLiteral("d"));
    ASSERT_TRUE(writeFile(rec(QStringLiteral("c"), QStringLiteral("dev/a.tmp")), 0));
    ASSERT_TRUE(writeFile(rec(QStringLiteral("d"), QStringLiteral("dev/a.tmp")), 0));

    rig.use(Override, {c}, c);
    rig.worker->onTimerTimeout();
    EXPECT_TRUE(exists(rec(QStringLiteral("c"), QStringLiteral("dev/a.tmp"))));
    EXPECT_EQ(rig.stopped.count(), 0);

    // At 3071 the override policy clears the stray file, finds nothing to
    // make room with, and gives up once.
    rig.use(Override, {d}, d);
    rig.worker->onTimerTimeout();
    EXPECT_FALSE(exists(rec(QStringLiteral("d"), QStringLiteral("dev/a.tmp"))));
    EXPECT_EQ(rig.logged(QStringLiteral("not find record file")), 1);
    EXPECT_EQ(rig.logged(QStringLiteral("there is no record file to remvoe")), 1);
    EXPECT_EQ(rig.stopped.count(), 1);
    // The decision stopped the timer: removing the last device adds no second signal.
    rig.worker->onRemoveDevice(QStringLiteral("SN-GONE"));
    EXPECT_EQ(rig.stopped.count(), 1);
    EXPECT_EQ(rig.logged(QStringLiteral("record devices is emtpy")), 0);
}

TEST(RecordDisks, ActOnlyBelow3072Free)
{
    runCase({QStringLiteral("c=3072M"), QStringLiteral("d=3071M")}, "Thresholds");
}

// ---- override: another disk needs more than 5120 ----

TEST(RecordDisksOnVolumes, DISABLED_OverrideMoves)
{
    Rig rig;
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-GONE")});
    const QString c = volume(QStringLiteral("c"));
    const QString d = volume(QStringLiteral("d"));
    const QString e = volume(QStringLiteral("e"));
    ASSERT_TRUE(writeFile(rec(QStringLiteral("c"), QStringLiteral("dev/2026-12-27/20261227T100000.mp4")), MiB));
    rig.use(Override, {c, d, e}, c);
    rig.worker->onTimerTimeout();
    EXPECT_EQ(rig.curDisk(), e);
    EXPECT_EQ(rig.stopped.count(), 0);
    // Recordings stopped before the move: false for the listed serial number.
    ASSERT_EQ(rig.states.count(), 1);
    EXPECT_EQ(rig.states.at(0).at(1).toBool(), false);
    EXPECT_TRUE(exists(rec(QStringLiteral("c"), QStringLiteral("dev/2026-12-27/20261227T100000.mp4"))));
}

TEST(RecordDisks, OverrideTakesADiskWithMoreThan5120)
{
    runCase({QStringLiteral("c=3072M"), QStringLiteral("d=5120M"), QStringLiteral("e=5121M")}, "OverrideMoves");
}

// ---- stop policy ----

TEST(RecordDisksOnVolumes, DISABLED_StopPolicy)
{
    Rig rig;
    const QString c = volume(QStringLiteral("c"));
    const QString d = volume(QStringLiteral("d"));
    const QString e = volume(QStringLiteral("e"));
    ASSERT_TRUE(writeFile(rec(QStringLiteral("c"), QStringLiteral("dev/x.tmp")), MiB));

    rig.use(Stop, {c, d}, c);
    rig.worker->onTimerTimeout();
    EXPECT_EQ(rig.curDisk(), d);
    EXPECT_TRUE(exists(rec(QStringLiteral("c"), QStringLiteral("dev/x.tmp"))));  // this policy deletes nothing

    rig.use(Stop, {c, e}, c);
    rig.worker->onStartSchedule();
    rig.worker->onTimerTimeout();
    EXPECT_EQ(rig.logged(QStringLiteral("disk is full to stop record")), 1);
    EXPECT_EQ(rig.stopped.count(), 1);
    EXPECT_EQ(rig.curDisk(), c);
}

TEST(RecordDisks, StopPolicyMovesOrStops)
{
    runCase({QStringLiteral("c=3072M"), QStringLiteral("d=3073M"), QStringLiteral("e=3072M")}, "StopPolicy");
}

// ---- the search order, a current disk that is not configured, no current disk ----

TEST(RecordDisksOnVolumes, DISABLED_Search)
{
    Rig rig;
    const QString c = volume(QStringLiteral("c"));
    const QString d = volume(QStringLiteral("d"));
    const QString e = volume(QStringLiteral("e"));
    const QString f = volume(QStringLiteral("f"));
    QMap<QString, bool> disks{{c, true}, {d, true}, {e, true}};
    QString found;
    // From d: d itself (too small), then e, before wrapping to c.
    EXPECT_EQ(RecordDisks::findWithRoom(disks, d, 5120, &found), RecordDisks::Search::Found);
    EXPECT_EQ(found, e);
    disks[e] = false;
    EXPECT_EQ(RecordDisks::findWithRoom(disks, d, 5120, &found), RecordDisks::Search::Found);
    EXPECT_EQ(found, c);
    // A current disk that is not listed starts the search at the first entry.
    EXPECT_EQ(RecordDisks::findWithRoom(disks, f, 5120, &found), RecordDisks::Search::Found);
    EXPECT_EQ(found, c);
    // A folder on which nothing is mounted never has room, whatever the
    // file system below it has.
    const QString unmounted = volume(QStringLiteral("unmounted"));
    ASSERT_TRUE(QDir().mkpath(unmounted));
    EXPECT_EQ(RecordDisks::findWithRoom({{unmounted, true}}, unmounted, 0, &found), RecordDisks::Search::NotFound);

    // A current disk that is not among the disks is not recorded to: a
    // warning, and the first enabled valid disk is taken instead.
    rig.use(Stop, {c, d, e}, f);
    rig.worker->onTimerTimeout();
    EXPECT_EQ(rig.logged(QStringLiteral("record disk is not an enabled disk of the list: ") + f), 1);
    EXPECT_EQ(rig.logged(QStringLiteral("disk is full to stop record")), 0);
    EXPECT_EQ(rig.curDisk(), c);

    // No current disk: the stop policy saves the first enabled valid one,
    // the override policy leaves it empty.
    rig.use(Stop, {QStringLiteral("relative"), c, e}, QString());
    rig.worker->onTimerTimeout();
    EXPECT_EQ(rig.curDisk(), c);
    rig.use(Override, {c, e}, QString());
    rig.worker->onTimerTimeout();
    EXPECT_EQ(rig.curDisk(), QString());

    // Nothing enabled is valid.
    rig.use(Stop, {volume(QStringLiteral("gone"))}, QString());
    rig.worker->onTimerTimeout();
    EXPECT_EQ(rig.logged(QStringLiteral("get 1st disk fail to stop record")), 1);
}

TEST(RecordDisks, SearchStartsAtTheCurrentDiskAndWraps)
{
    runCase({QStringLiteral("c=5121M"), QStringLiteral("d=3071M"), QStringLiteral("e=5121M"), QStringLiteral("f=3071M")},
            "Search");
}

// ---- clean-up ----

TEST(RecordDisksOnVolumes, DISABLED_CleanUp)
{
    Rig rig;
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-GONE")});
    const QString c = volume(QStringLiteral("c"));
    const QString d = volume(QStringLiteral("d"));
    const QString outside = volume(QStringLiteral("outside"));
    const auto atC = [](const char *rest) { return rec(QStringLiteral("c"), QString::fromLatin1(rest)); };

    for (const char *stray : {"dev1/2026-12-26/a.MP4", "dev1/2026-12-26/a.tmp", "dev1/2026-12-26/a"}) {
        ASSERT_TRUE(writeFile(atC(stray), 0));
    }
    ASSERT_TRUE(writeFile(atC("dev1/2026-12-26/a.mp4"), 0));
    ASSERT_TRUE(writeFile(atC("dev1/2026-12-26/20261226T100000.mp4"), MiB));
    ASSERT_TRUE(QDir().mkpath(atC("dev1/2026-12-27")));  // yesterday, empty
    ASSERT_TRUE(QDir().mkpath(atC("dev1/2026-12-28")));  // today, empty
    ASSERT_TRUE(QDir().mkpath(atC("dev2/2026-12-28")));  // today, and nothing else in dev2
    // A link out of the tree: what it points at is left alone, and a folder
    // holding it is not empty.
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/x.tmp"), 0));
    ASSERT_TRUE(QDir().mkpath(atC("dev3/2026-12-20")));
    ASSERT_TRUE(QFile::link(outside, atC("dev3/2026-12-20/out")));
    // The oldest file of all lies on d; deleting it gives d room.
    ASSERT_TRUE(writeFile(rec(QStringLiteral("d"), QStringLiteral("dev1/2026-12-25/20261225T100000.mp4")), 2 * MiB));

    rig.use(Override, {c, d}, c);
    rig.worker->onTimerTimeout();

    for (const char *stray : {"dev1/2026-12-26/a.MP4", "dev1/2026-12-26/a.tmp", "dev1/2026-12-26/a"}) {
        EXPECT_FALSE(exists(atC(stray))) << stray;
    }
    EXPECT_TRUE(exists(atC("dev1/2026-12-26/a.mp4")));
    EXPECT_TRUE(exists(atC("dev1/2026-12-26/20261226T100000.mp4")));
    EXPECT_FALSE(exists(rec(QStringLiteral("d"), QStringLiteral("dev1/2026-12-25/20261225T100000.mp4"))));
    EXPECT_EQ(rig.curDisk(), d);
    EXPECT_EQ(rig.stopped.count(), 0);

    EXPECT_FALSE(exists(atC("dev1/2026-12-27")));
    EXPECT_TRUE(exists(atC("dev1/2026-12-28")));
    EXPECT_FALSE(exists(atC("dev2")));
    EXPECT_TRUE(exists(atC("dev3/2026-12-20/out")));
    EXPECT_TRUE(exists(outside + QStringLiteral("/x.tmp")));
    EXPECT_GE(rig.logged(QStringLiteral("remove empty dir : ")), 2);
}

TEST(RecordDisks, CleanUpStaysInTheTreeAndFreesTheOldestFirst)
{
    runCase({QStringLiteral("c=3072M"), QStringLiteral("d=5122M"), QStringLiteral("outside=1M")}, "CleanUp");
}

// ---- the stored record's states under the override policy ----

// Volumes: "full" holds one recording and has 3071 MiB free; "tight" holds
// five 1 MiB recordings and 5117 MiB free, so deleting four gives it more
// than 5120; "room" is empty with 5122 free; "other" is never listed and
// holds the oldest recording of all; "gone" is not mounted.
const QStringList kStateVolumes{QStringLiteral("full=3072M"), QStringLiteral("tight=5122M"),
                                QStringLiteral("room=5122M"), QStringLiteral("other=3072M")};

struct Recording {
    const char *disk;
    const char *rest;
};

const Recording kRecordings[] = {
    {"other", "dev/2026-12-19/20261219T100000.mp4"}, {"full", "dev/2026-12-20/20261220T100000.mp4"},
    {"tight", "dev/2026-12-21/20261221T100000.mp4"}, {"tight", "dev/2026-12-22/20261222T100000.mp4"},
    {"tight", "dev/2026-12-23/20261223T100000.mp4"}, {"tight", "dev/2026-12-24/20261224T100000.mp4"},
    {"tight", "dev/2026-12-25/20261225T100000.mp4"},
};

QString recordingPath(const Recording &r)
{
    return rec(QString::fromLatin1(r.disk), QString::fromLatin1(r.rest));
}

QString label(const Recording &r)
{
    return QString::fromLatin1(r.disk) + QLatin1Char('/') + QString::fromLatin1(r.rest).mid(12, 2);
}

struct StateRow {
    const char *what;
    QList<QPair<const char *, bool>> disks;
    const char *cur;       // "" for an empty CurDisk
    const char *expected;  // CurDisk after the tick
    QSet<QString> deleted;  // labels: disk/day
    bool stops;
};

TEST(RecordDisksOnVolumes, DISABLED_StoredStates)
{
    const QList<StateRow> rows{
        {"CurDisk removed from the list and full, a listed disk has room: moves, deletes nothing",
         {{"full", true}, {"room", true}}, "other", "room", {}, false},
        {"CurDisk removed from the list, the first listed disk has room enough to record",
         {{"tight", true}}, "other", "other", {}, false},
        {"CurDisk empty, the first disk full, another with room: moves, deletes nothing",
         {{"full", true}, {"room", true}}, "", "room", {}, false},
        {"CurDisk disabled and full: the enabled disk is recorded to, nothing deleted",
         {{"other", false}, {"tight", true}}, "other", "other", {}, false},
        {"CurDisk full, no disk has room: the oldest files of the disk that can be freed, up to the threshold",
         {{"full", true}, {"tight", true}}, "full", "tight", {"tight/21", "tight/22", "tight/23", "tight/24"}, false},
        {"CurDisk full, no disk can be freed to the threshold: nothing deleted, the schedule stops",
         {{"full", true}}, "full", "full", {}, true},
        {"CurDisk not mounted, the only other disk full: nothing deleted, the schedule stops",
         {{"full", true}, {"gone", true}}, "gone", "gone", {}, true},
    };
    for (const StateRow &row : rows) {
        SCOPED_TRACE(row.what);
        for (const char *disk : {"full", "tight", "room", "other"}) {
            ASSERT_TRUE(QDir(rec(QString::fromLatin1(disk), QString())).removeRecursively());
        }
        for (const Recording &r : kRecordings) {
            ASSERT_TRUE(writeFile(recordingPath(r), MiB));
        }
        Rig rig;
        QMap<QString, bool> disks;
        for (const auto &disk : row.disks) {
            disks[volume(QString::fromLatin1(disk.first))] = disk.second;
        }
        RecordSchedule schedule;
        schedule.diskConfig.SavePolicyWhenFull = Override;
        schedule.diskConfig.CurDisk = *row.cur ? volume(QString::fromLatin1(row.cur)) : QString();
        schedule.diskConfig.Disks = disks;
        schedule.timeConfig = recordtest::allDay();
        AppData::setRecordSchedule(schedule);

        rig.worker->onTimerTimeout();

        const QString expected = *row.expected ? volume(QString::fromLatin1(row.expected)) : QString();
        EXPECT_EQ(rig.curDisk(), expected);
        QSet<QString> deleted;
        for (const Recording &r : kRecordings) {
            if (!exists(recordingPath(r))) {
                deleted.insert(label(r));
            }
        }
        EXPECT_EQ(deleted, row.deleted);
        EXPECT_EQ(rig.stopped.count(), row.stops ? 1 : 0);
        if (row.stops) {
            EXPECT_EQ(rig.logged(QStringLiteral("there is no record file to remvoe")), 1);
        }
    }
}

TEST(RecordDisks, NoStoredStateDeletesOutsideTheListOrBeyondTheThreshold)
{
    runCase(kStateVolumes, "StoredStates");
}

}  // namespace
