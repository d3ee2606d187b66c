// ctest-labels: tsan
// Recording, download and snapshot names under the library's clock, and the
// rename step with each class's messages.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>

#include <tarvlog/captureappender.h>

#include "core_videobase/abstractvideothread.h"
#include "core_videobase/meltraclock.h"
#include "core_videobase/recordfilelayout.h"
#include "helper/quihelper.h"
#include "support/qtmessagecapture.h"
#include "support/scopedclock.h"
#include "support/testapplication.h"

namespace {

using meltra_test::QtMessageCapture;
using meltra_test::ScopedClock;
namespace L = RecordFileLayout;

QDateTime local(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// Stream stamps are turned into names in UTC, so the rows are built with Qt::UTC and hold in
// whatever time zone the test runs. Names taken from the clock use local above.
qint64 utcMs(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

// Makes the folder first, as QFile does not create one. A failed open returns from this helper
// only; the calling test runs on with the failure recorded.
void writeFile(const QString& name, const QByteArray& content) {
    L::makeFolderOf(name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    f.write(content);
}

// A missing file and an empty one both read as empty, so tests that need to tell them apart ask
// QFile::exists.
QByteArray readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The tag that opens each line, the way a missing recording is reported, and whether a failed
// rename is logged at all.
const L::RenameReport drevikLive{"(dklvthr)", L::MissingFileReport::IsNotExistsError, true};

TEST(MeltraClock, ATestSourceReplacesTheSystemClockUntilItGoes) {
    {
        ScopedClock clock(local(2024, 3, 9, 23, 59, 58));
        EXPECT_EQ(MeltraClock::now(), local(2024, 3, 9, 23, 59, 58));
        // now and today must follow the same source, so moving the clock past midnight has to
        // change the date as well.
        clock.set(local(2024, 3, 10, 0, 0, 5));
        EXPECT_EQ(MeltraClock::today(), QDate(2024, 3, 10));
    }
    // The two readings are taken one after the other, so they may differ a little. Five seconds is
    // still far from the 2024 time set above.
    EXPECT_LT(qAbs(MeltraClock::now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(RecordFileLayout, ALiveRecordingAcrossMidnightKeepsItsDayFolder) {
    QTemporaryDir dir;
    ScopedClock clock(local(2024, 3, 9, 23, 59, 58));
    const QString name = L::liveRecordName(dir.path());
    EXPECT_EQ(name, dir.path() + "/2024-03-09/live/20240309T235958.mp4");
    AbstractVideoThread thread;
    // Setting the name is what creates the day folder: nothing has made it before this line, and
    // the next one finds it.
    thread.setFileName(AbstractVideoThread::MANUAL_RECORD, name);
    EXPECT_TRUE(QFileInfo(dir.path() + "/2024-03-09/live").isDir());
    writeFile(name, "mp4");

    clock.set(local(2024, 3, 10, 0, 0, 5));
    ScopedLogCapture log({"meltr"});
    // The start and the folder are taken from the working name, the end from the clock. At
    // 00:00:05 the file thus gets an end on the 10th but stays in the folder of the 9th.
    EXPECT_TRUE(L::renameToFinal(name, 0, drevikLive));
    const QString final = dir.path() + "/2024-03-09/live/20240309T235958_20240310T000005_0.mp4";
    EXPECT_TRUE(QFile::exists(final));
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_TRUE(log->messages().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/2024-03-10"));
}

TEST(RecordFileLayout, PlaybackRecordingsGoToTfcardVod) {
    ScopedClock clock(local(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(L::vodRecordName("/disk/Ostrel_Record/10.0.0.5"),
              "/disk/Ostrel_Record/10.0.0.5/2024-01-02/tfcard_vod/20240102T030405.mp4");
    clock.set(local(2024, 1, 2, 3, 9, 0));
    // Moves the clock from 03:04:05 to 03:09:00 and keeps the start from the name. The last
    // number, 12 here, is the one passed in. No file is needed, as this works on text alone.
    EXPECT_EQ(L::finalRecordName("/disk/Ostrel_Record/10.0.0.5/2024-01-02/tfcard_vod/20240102T030405.mp4", 12),
              "/disk/Ostrel_Record/10.0.0.5/2024-01-02/tfcard_vod/20240102T030405_20240102T030900_12.mp4");
}

TEST(RecordFileLayout, DownloadNamesComeFromTheStreamStamps) {
    struct Row {
        const char* name;
        qint64 start, end;
        unsigned channel;
        const char* working;
        const char* final;
    };
    // An end of 0 is not special and simply reads as the start of 1970. The largest 32-bit value
    // must come out unsigned, not as -1.
    const Row rows[] = {
        {"crosses midnight", utcMs(2024, 3, 9, 23, 59, 50), utcMs(2024, 3, 10, 0, 0, 20), 3, "20240309T235950.mp4",
         "20240309T235950_20240310T000020_3.mp4"},
        {"starts after midnight", utcMs(2024, 3, 10, 0, 0, 21), utcMs(2024, 3, 10, 0, 5, 0), 3, "20240310T000021.mp4",
         "20240310T000021_20240310T000500_3.mp4"},
        {"a whole day", utcMs(2024, 3, 9, 10, 11, 12), utcMs(2024, 3, 10, 10, 20, 0), 1, "20240309T101112.mp4",
         "20240309T101112_20240310T102000_1.mp4"},
        {"no video stamp yet", utcMs(2024, 3, 9, 10, 11, 12), 0, 0, "20240309T101112.mp4",
         "20240309T101112_19700101T000000_0.mp4"},
        {"equal times", utcMs(2024, 3, 9, 10, 11, 12), utcMs(2024, 3, 9, 10, 11, 12), 4294967295u,
         "20240309T101112.mp4", "20240309T101112_20240309T101112_4294967295.mp4"},
    };
    ScopedClock clock(local(2024, 3, 9, 23, 50, 0));
    const QString folder = L::downloadFolder("/rec");
    EXPECT_EQ(folder, "/rec/2024-03-09/tfcard_download");
    // The folder was fixed at 23:50 on the 9th. With the clock now on the 10th, the rows show that
    // file names follow the stamps alone and that a file starting after midnight stays in the
    // folder it was given.
    clock.set(local(2024, 3, 10, 0, 30, 0));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(L::downloadFileName(folder, row.start), folder + "/" + row.working);
        EXPECT_EQ(L::downloadFinalName(folder, row.start, row.end, row.channel),
                  folder + "/" + row.final);
    }
}

TEST(RecordFileLayout, StreamStampsOfAnyValueGiveText) {
    EXPECT_EQ(L::streamStamp(0), "19700101T000000");
    // One millisecond before 1970 belongs to the second before it, so the stamp rounds down and
    // not towards zero.
    EXPECT_EQ(L::streamStamp(-1), "19691231T235959");
    // 999 ms are dropped, not rounded up to the next second.
    EXPECT_EQ(L::streamStamp(utcMs(2024, 2, 29, 12, 0, 1) + 999), "20240229T120001");
    for (qint64 v : {LLONG_MAX, LLONG_MIN, LLONG_MIN + 1, qint64(-86400000), qint64(253402300800000)}) {
        SCOPED_TRACE(v);
        const QString s = L::streamStamp(v);
        EXPECT_TRUE(s.contains('T'));
        // Years far from today need not have four digits, so the check covers the part from the T
        // on: the letter and six digits, 7 in all.
        EXPECT_EQ(s.size() - s.indexOf('T'), 7);
        // ~v flips every bit and cannot overflow, whereas -v would for LLONG_MIN. It also pairs
        // the largest value with the smallest.
        EXPECT_FALSE(L::downloadFinalName("/d", v, ~v, 0).isEmpty());
    }
}

TEST(RecordFileLayout, AnExistingFinalDownloadFileIsReplaced) {
    QTemporaryDir dir;
    const QString working = dir.filePath("20240309T101112.mp4");
    const QString final = dir.filePath("20240309T101112_20240309T102000_1.mp4");
    writeFile(final, "old");
    writeFile(working, "new");
    // QFile::rename does not overwrite an existing file, so the old final file has to go before
    // the new one can take its name.
    EXPECT_TRUE(L::replaceWithFinal(working, final));
    EXPECT_EQ(readFile(final), "new");
    EXPECT_FALSE(QFile::exists(working));
    // Without a working file there is nothing to replace the old file with.
    EXPECT_FALSE(L::replaceWithFinal(working, final));
    // The finished file must survive the second call. Removing it before knowing that the working
    // file exists would destroy the only copy.
    EXPECT_EQ(readFile(final), "new");
}

TEST(RecordFileLayout, SnapshotNamesForLiveAndPlayback) {
    ScopedClock clock(local(2024, 3, 9, 14, 25, 1));
    EXPECT_EQ(L::liveSnapName("/pics", 2), "/pics/2024-03-09/live/20240309T142501_2.jpg");
    EXPECT_EQ(L::vodSnapName("/pics", 0), "/pics/2024-03-09/tfcard/20240309T142501_0.jpg");
    // An empty path means the default snapshot folder inside the application folder.
    const QString app = QUIHelper::appPath();
    // The default is a relative name; the two lines below show it resolved against the application
    // folder, not the current one.
    EXPECT_EQ(L::defaultSnapPath(), "snap");
    EXPECT_EQ(L::liveSnapName("", 1), app + "/snap/2024-03-09/live/20240309T142501_1.jpg");
    EXPECT_EQ(L::vodSnapName(QString(), 0), app + "/snap/2024-03-09/tfcard/20240309T142501_0.jpg");
}

TEST(RecordFileLayout, AMissingRecordingIsReportedAsItsClassDoes) {
    struct Row {
        L::RenameReport report;
        const char* message;  // in the category; empty when it goes to qCritical
        Logger::LogLevel level;
    };
    const Row rows[] = {
        {{"(ffrlthr)", L::MissingFileReport::NotExistWarning, false}, "(ffrlthr) %1 not exist", Logger::Warning},
        {drevikLive, "(dklvthr) %1 is not exists", Logger::Error},
        {{"(qorvlvthr)", L::MissingFileReport::IsNotExistsError, false}, "(qorvlvthr) %1 is not exists",
         Logger::Error},
        {{"(dkvodthr)", L::MissingFileReport::IsNotExistsError, false}, "(dkvodthr) %1 is not exists", Logger::Error},
        {{"(tllvthr)", L::MissingFileReport::IsNotExistsCritical, false}, "", Logger::Error},
    };
    QTemporaryDir dir;
    const QString missing = dir.filePath("2024-03-09/live/20240309T101010.mp4");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.report.tag);
        ScopedLogCapture log({"meltr"});
        QtMessageCapture qt;
        EXPECT_FALSE(L::renameToFinal(missing, 0, row.report));
        // Each row reports in one place only: either one line in the category and nothing through
        // qCritical, or the reverse. The qCritical text carries no tag.
        if (*row.message) {
            EXPECT_EQ(log->count(QString(row.message).arg(missing), row.level), 1);
            EXPECT_EQ(log->lines().size(), 1);
            EXPECT_TRUE(qt.messages(QtCriticalMsg).isEmpty());
        } else {
            EXPECT_TRUE(log->messages().isEmpty());
            EXPECT_EQ(qt.messages(QtCriticalMsg), QStringList({QString("%1 is not exists").arg(missing)}));
        }
    }
}

TEST(RecordFileLayout, AFailedRenameIsReportedOnlyWhereTheClassDoes) {
    QTemporaryDir dir;
    ScopedClock clock(local(2024, 3, 9, 10, 10, 10));
    const QString name = L::liveRecordName(dir.path());
    writeFile(name, "mp4");
    clock.set(local(2024, 3, 9, 10, 20, 0));
    // A folder in the way makes the rename fail.
    const QString final = L::finalRecordName(name, 5);
    // The inner folder keeps the obstacle from being empty, so it cannot be cleared away like a
    // file or an empty folder.
    ASSERT_TRUE(QDir().mkpath(final + "/blocker"));
    {
        ScopedLogCapture log({"meltr"});
        EXPECT_FALSE(L::renameToFinal(name, 5, drevikLive));
        const QList<CapturedLine> lines = log->lines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first().level, Logger::Error);
        EXPECT_TRUE(lines.first().message.startsWith(QString("(dklvthr) %1 --> rename err ").arg(final)))
            << lines.first().message.toStdString();
        // Something must follow the prefix: the reason for the failure. Its wording depends on the
        // system, so only its presence is checked.
        EXPECT_GT(lines.first().message.size(), QString("(dklvthr) %1 --> rename err ").arg(final).size());
    }
    {
        ScopedLogCapture log({"meltr"});
        EXPECT_FALSE(L::renameToFinal(name, 5, {"(ffrlthr)", L::MissingFileReport::NotExistWarning, false}));
        // With the last field false the return value is the sole sign of the failure.
        EXPECT_TRUE(log->messages().isEmpty());
    }
    // After two failed renames the recording is still there under its working name.
    EXPECT_TRUE(QFile::exists(name));
}

}  // namespace
