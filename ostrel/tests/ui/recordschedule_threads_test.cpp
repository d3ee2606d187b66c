// The tick's decision on one thread while another edits the shared record:
// the worker's field write never undoes the other thread's edit. Not a tsan
// program: the record's texts are Qt's shared strings, whose count is
// dropped inside the uninstrumented Qt library.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/appdata.h"
#include "ui/frmrecordschedule/scheduletime.h"

namespace {

TEST(RecordScheduleThreads, DecisionAndFieldWritesBesideRecordEdits)
{
    RecordSchedule start;
    start.timeConfig.Monday = {RecordTimeSpan{0, 1440}};
    AppData::setRecordSchedule(start);
    const QDateTime monday(QDate(2026, 12, 28), QTime(12, 0));
    constexpr int Rounds = 2000;

    std::atomic<int> decided{0};
    std::thread worker([&] {
        for (int i = 0; i < Rounds; ++i) {
            const RecordSchedule copy = AppData::recordSchedule();
            if (ScheduleTime::inForce(copy.timeConfig, monday)) {
                decided.fetch_add(1);
            }
            AppData::setRecordCurDisk(QStringLiteral("/vol/%1").arg(i));
            if (i + 1 == Rounds) {
                AppData::setRecordStarted(true);
            }
        }
    });
    for (int i = 0; i < Rounds; ++i) {
        // The GUI side edits only its own fields, from a copy of its own.
        RecordSchedule edit = AppData::recordSchedule();
        edit.timeConfig.Monday = {RecordTimeSpan{0, 1440}, RecordTimeSpan{i, i + 1}};
        edit.fileConfig.SingleFileMinutes = i;
        AppData::setRecordSchedule(edit);
    }
    worker.join();

    EXPECT_EQ(decided.load(), Rounds);  // every copy the worker took was a whole record
    const RecordSchedule last = AppData::recordSchedule();
    EXPECT_EQ(last.fileConfig.SingleFileMinutes, Rounds - 1);
    ASSERT_EQ(last.timeConfig.Monday.size(), 2);
    EXPECT_EQ(last.timeConfig.Monday.at(1).Begin, Rounds - 1);
}

}  // namespace
