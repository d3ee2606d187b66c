// One override tick of the recording worker on a full record disk: the
// oldest files lie on a second disk that has room once they are gone, so
// the tick walks every record file once, deletes `deletions` files one at
// a time and moves there. Beside it, the same deletions with a fresh walk
// before each one. Runs on tmpfs volumes:
//
//   tools/testvolumes/testvolumes.sh -b DIR -v c=3071M -v d=5221M -- bench_record_cleanup
//
// Figures: time per tick, files walked, peak memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <memory>

#include "app/appdata.h"
#include "peak_memory.h"
#include "ui/frmrecordschedule/recordfilelist.h"
#include "ui/frmrecordschedule/recordschedulethread.h"

namespace {

constexpr int kDeviceFolders = 64;
constexpr qint64 kMiB = 1048576;

QString volume(const char *name)
{
    return qEnvironmentVariable("TESTVOLUMES_BASE") + QLatin1Char('/') + QLatin1String(name);
}

void ensureApp()
{
    static int argc = 1;
    static char name[] = "bench_record_cleanup";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QCoreApplication(argc, argv);
    }
}

bool touch(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    return bytes == 0 || file.write(QByteArray(int(bytes), 'r')) == bytes;
}

// `files` recordings on c in 64 device folders, once per size: empty ones
// but the first of each folder, under a day folder that never counts as
// past, so the empty-folder step keeps them and every tick walks them all.
bool fillCurrentDisk(int files)
{
    static int made = -1;
    if (made == files) {
        return true;
    }
    QDir(volume("c") + QStringLiteral("/Ostrel_Record")).removeRecursively();
    for (int i = 0; i < files; ++i) {
        const QString folder =
            volume("c") + QStringLiteral("/Ostrel_Record/dev%1/2099-12-31").arg(i % kDeviceFolders);
        const bool first = i < kDeviceFolders;
        if ((first && !QDir().mkpath(folder)) ||
            !touch(folder + QStringLiteral("/20991231T%1.mp4").arg(i, 6, 10, QLatin1Char('0')), first ? 1 : 0)) {
            return false;
        }
    }
    made = files;
    return true;
}

// The oldest recordings, on d: empty ones first and 1 MiB last, beside a
// ballast outside the record tree, so d has more than 5120 MiB free only
// once the last of them is gone.
bool fillOtherDisk(int deletions)
{
    const QString ballast = volume("d") + QStringLiteral("/ballast");
    if (!QFile::exists(ballast)) {
        QFile file(ballast);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        const QByteArray block(int(kMiB), 'b');
        for (int i = 0; i < 100; ++i) {
            if (file.write(block) != block.size()) {
                return false;
            }
        }
    }
    const QString folder = volume("d") + QStringLiteral("/Ostrel_Record/dev0/2026-12-26");
    if (!QDir().mkpath(folder)) {
        return false;
    }
    for (int i = 0; i < deletions; ++i) {
        const qint64 bytes = i + 1 == deletions ? kMiB : 0;
        if (!touch(folder + QStringLiteral("/20261226T%1.mp4").arg(i, 6, 10, QLatin1Char('0')), bytes)) {
            return false;
        }
    }
    return true;
}

bool prepare(benchmark::State &state)
{
    ensureApp();
    if (qEnvironmentVariable("TESTVOLUMES_BASE").isEmpty()) {
        state.SkipWithError("run inside tools/testvolumes/testvolumes.sh with volumes c=3071M and d=5221M");
        return false;
    }
    if (!fillCurrentDisk(int(state.range(0)))) {
        state.SkipWithError("cannot make the record files");
        return false;
    }
    RecordSchedule schedule;
    schedule.diskConfig.SavePolicyWhenFull = RecordScheduleThread::OVERRIDE_RECORD_WHEN_FULL;
    schedule.diskConfig.CurDisk = volume("c");
    schedule.diskConfig.Disks = {{volume("c"), true}, {volume("d"), true}};
    schedule.timeConfig.Monday = {RecordTimeSpan{0, 1440}};
    schedule.timeConfig.Tuesday = schedule.timeConfig.Wednesday = schedule.timeConfig.Thursday =
        schedule.timeConfig.Friday = schedule.timeConfig.Saturday = schedule.timeConfig.Sunday =
            schedule.timeConfig.Monday;
    AppData::setRecordSchedule(schedule);
    return true;
}

void BM_OverrideTick(benchmark::State &state)
{
    if (!prepare(state)) {
        return;
    }
    const int deletions = int(state.range(1));
    RecordScheduleThread worker;
    const RecordSchedule start = AppData::recordSchedule();
    for (auto _ : state) {
        state.PauseTiming();
        AppData::setRecordSchedule(start);
        const bool ready = fillOtherDisk(deletions);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("cannot fill the second disk");
            break;
        }
        worker.onTimerTimeout();
    }
    if (AppData::recordSchedule().diskConfig.CurDisk != volume("d")) {
        state.SkipWithError("the tick did not move to the second disk");
    }
    state.counters["files_walked"] = double(state.range(0) + deletions);
    reportPeakMemory(state);
}

// The same deletions, walking every record file again before each one.
void BM_RewalkPerDeletion(benchmark::State &state)
{
    if (!prepare(state)) {
        return;
    }
    const int deletions = int(state.range(1));
    const QMap<QString, bool> disks = AppData::recordSchedule().diskConfig.Disks;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = fillOtherDisk(deletions);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("cannot fill the second disk");
            break;
        }
        for (int i = 0; i < deletions; ++i) {
            RecordFileList files(disks);
            files.removeWhere([](const RecordFileList::Entry &) { return true; }, {}, 1);
        }
    }
    state.counters["files_walked"] = double((state.range(0) + deletions) * deletions);
    reportPeakMemory(state);
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int files : {50000, 100000, 200000}) {
        for (int deletions : {10, 100}) {
            b->Args({files, deletions});
        }
    }
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_OverrideTick)->Apply(sizes);
BENCHMARK(BM_RewalkPerDeletion)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
