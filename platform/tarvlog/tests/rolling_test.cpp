// The rolling file appender in a temporary folder, driven by a simulated clock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tarvlog/logger.h"
#include "tarvlog/rollingfileappender.h"

namespace {

// The line break is part of the format, so the tests can count written messages by counting
// newlines.
const char* const kLineFormat =
    "[%{time}{yyyy-MM-dd HH:mm:ss.zzz}] [%{type:-5}][%{category:-6}] (%{line:-4}) %{message}\n";

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Sorting gives a fixed order, so the result can be compared with a written-out list.
QStringList filesIn(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::Files);
    names.sort();
    return names;
}

// A logger with one daily appender on <dir>/ostrellog and a settable clock.
struct DailyLog {
    explicit DailyLog(const QString& dir, int limit = 0) : path(dir + "/ostrellog") {
        appender = new RollingFileAppender(RollingFileAppender::DailyRollover, path);
        appender->setFormat(kLineFormat);
        appender->setDetailsLevel(Logger::Info);
        // A limit of 0 here means that the appender keeps whatever limit it has by default.
        if (limit) appender->setLogFilesLimit(limit);
        // Both registrations lead to one file, so "cordan" lines and those of other categories end
        // up together, each written once.
        logger.registerCategoryAppender("cordan", appender);
        logger.registerAppender(appender);
        // The lambda reads the member at every call, so assigning to now takes effect with the
        // next line. It holds this, so a DailyLog must not be copied or moved.
        logger.setClock([this] { return now; });
    }
    void line(const QString& text, int lineNo = 42, Logger::LogLevel level = Logger::Info,
              const char* category = "cordan") {
        CuteMessageLogger(&logger, level, "x.cpp", lineNo, "f", category).write(text);
    }
    QString path;
    QDateTime now = QDateTime(QDate(2025, 3, 4), QTime(10, 0));
    // Declared after now and therefore destroyed before it, so the clock's lambda does not outlive
    // the value it reads. The logger owns the appender and deletes it.
    Logger logger;
    RollingFileAppender* appender;
};

TEST(RollingFile, LinesHaveTheLineFormatExactly) {
    // The folder is declared before the log, so the log is destroyed first and the folder is
    // removed after it.
    QTemporaryDir dir;
    DailyLog log(dir.path());
    log.now = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 8));
    log.line("(dvastt) 10.0.0.5 --> index=3, size=2", 7);
    log.line("(avpktque) wait sem object err 5", 1234, Logger::Warning);
    // Below the Info threshold set in DailyLog, so the expected text has no trace of it.
    log.line("dropped below Info", 1, Logger::Debug);
    // "main" has no appender of its own and reaches the file by the general registration.
    log.line("(main) ostrel exited ...", 88, Logger::Error, "main");
    EXPECT_EQ(readAll(log.path).toStdString(),
              "[2025-03-04 05:06:07.008] [Info ][cordan] (7   ) (dvastt) 10.0.0.5 --> index=3, size=2\n"
              "[2025-03-04 05:06:07.008] [Warning][cordan] (1234) (avpktque) wait sem object err 5\n"
              "[2025-03-04 05:06:07.008] [Error][main  ] (88  ) (main) ostrel exited ...\n");
}

TEST(RollingFile, MidnightRollsTheFile) {
    QTemporaryDir dir;
    DailyLog log(dir.path());
    log.now = QDateTime(QDate(2025, 3, 4), QTime(23, 59, 59, 999));
    log.line("last of the 4th");
    // One millisecond is enough to cross the period: 23:59:59.999 becomes 00:00 on the 5th. The
    // rolled file is named after the day its lines belong to, not the day on which it was rolled.
    log.now = log.now.addMSecs(1);
    log.line("first of the 5th");
    EXPECT_EQ(filesIn(dir.path()), QStringList({"ostrellog", "ostrellog.2025-03-04"}));
    EXPECT_TRUE(readAll(log.path + ".2025-03-04").contains("last of the 4th"));
    EXPECT_FALSE(readAll(log.path + ".2025-03-04").contains("5th"));
    EXPECT_TRUE(readAll(log.path).startsWith("[2025-03-05 00:00:00.000]"));
    EXPECT_FALSE(readAll(log.path).contains("4th"));
}

// The limit counts the current file too. After seven days there are six dated files and the
// current one; the eighth day rolls 2025-03-07, which would make eight, so 2025-03-01 goes.
TEST(RollingFile, LimitOfSevenRemovesTheOldestOnTheEighthDay) {
    QTemporaryDir dir;
    // Files that are not ours stay whatever happens.
    for (const char* other : {"ostrellog.txt", "other.2025-01-01", "ostrellog.2025-13"}) {
        // The names are near misses: another extension, another base name, and a suffix that
        // starts like a date but lacks the daily form.
        QFile f(dir.path() + "/" + other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    DailyLog log(dir.path(), 7);
    const QDate first(2025, 3, 1);
    for (int day = 0; day < 7; ++day) {
        log.now = QDateTime(first.addDays(day), QTime(12, 0));
        log.line(QString("day %1").arg(day + 1));
    }
    // The pattern accepts the bare name or a full year-month-day suffix, which leaves the three
    // foreign files out of the count.
    QStringList ours = filesIn(dir.path()).filter(QRegularExpression("^ostrellog(\\.\\d{4}-\\d\\d-\\d\\d)?$"));
    EXPECT_EQ(ours.size(), 7);  // six rolled days and the current file
    EXPECT_TRUE(ours.contains("ostrellog.2025-03-01"));

    log.now = QDateTime(first.addDays(7), QTime(0, 0, 1));
    log.line("day 8");
    ours = filesIn(dir.path()).filter(QRegularExpression("^ostrellog(\\.\\d{4}-\\d\\d-\\d\\d)?$"));
    EXPECT_EQ(ours, QStringList({"ostrellog", "ostrellog.2025-03-02", "ostrellog.2025-03-03",
                                 "ostrellog.2025-03-04", "ostrellog.2025-03-05", "ostrellog.2025-03-06",
                                 "ostrellog.2025-03-07"}));
    for (const char* other : {"ostrellog.txt", "other.2025-01-01", "ostrellog.2025-13"})
        EXPECT_TRUE(QFile::exists(dir.path() + "/" + other)) << other;
}

TEST(RollingFile, FileLeftFromAnEarlierDayIsRolledAtTheFirstWrite) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/ostrellog";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("from yesterday\n");
        f.close();
        // Setting the time needs an open file, and ReadWrite opens it without emptying it. It
        // comes after the text was written and closed, since a later write would move the
        // modification time again.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2025, 3, 3), QTime(18, 0)), QFileDevice::FileModificationTime));
    }
    // The appender did not write the old file, so the modification time is what ties it to a day:
    // 18:00 on the 3rd gives the suffix 2025-03-03.
    DailyLog log(dir.path());  // clock: 2025-03-04 10:00
    log.line("today");
    EXPECT_EQ(readAll(path + ".2025-03-03"), QByteArray("from yesterday\n"));
    EXPECT_TRUE(readAll(path).contains("today"));
    EXPECT_FALSE(readAll(path).contains("yesterday"));
}

// "a" is rolled into the file of the 4th when "b" arrives. "c" is stamped on the 4th but joins
// "b", and both move to the file of the 5th when "d" comes; "e" then rolls the 6th.
TEST(RollingFile, ClockSetBackKeepsWritingAndRollingAgainLosesNothing) {
    QTemporaryDir dir;
    DailyLog log(dir.path());
    log.now = QDateTime(QDate(2025, 3, 4), QTime(23, 0));
    log.line("a");
    log.now = QDateTime(QDate(2025, 3, 5), QTime(1, 0));
    log.line("b");  // rolls the 4th
    log.now = QDateTime(QDate(2025, 3, 4), QTime(23, 30));
    log.line("c");  // set back: stays in the current file
    log.now = QDateTime(QDate(2025, 3, 6), QTime(1, 0));
    log.line("d");  // rolls the 5th
    log.now = QDateTime(QDate(2025, 3, 7), QTime(1, 0));
    log.line("e");
    // The files are joined because the test asks whether a line survived, not which file holds it.
    const QByteArray all = readAll(log.path + ".2025-03-04") + readAll(log.path + ".2025-03-05") +
                           readAll(log.path + ".2025-03-06") + readAll(log.path);
    // The closing bracket before and the newline after pin each letter to a whole message, so a
    // letter elsewhere in a line cannot match.
    for (const char* t : {") a\n", ") b\n", ") c\n", ") d\n", ") e\n"}) EXPECT_TRUE(all.contains(t)) << t;
    // Five newlines for five messages: nothing was written twice.
    EXPECT_EQ(all.count('\n'), 5);
}

TEST(RollingFile, PeriodsAndSuffixes) {
    using R = RollingFileAppender;
    const QDateTime t(QDate(2025, 3, 6), QTime(13, 47, 12, 5));  // a Thursday
    const struct {
        R::DatePattern pattern;
        // The expected start of the period that holds t; the suffix is then made from this start
        // and not from t itself. For the weekly row, Thursday the 6th goes back to Monday the 3rd.
        QDateTime start;
        const char* suffix;
    } rows[] = {
        {R::MinutelyRollover, QDateTime(QDate(2025, 3, 6), QTime(13, 47)), "2025-03-06_13-47"},
        {R::HourlyRollover, QDateTime(QDate(2025, 3, 6), QTime(13, 0)), "2025-03-06_13"},
        {R::HalfDailyRollover, QDateTime(QDate(2025, 3, 6), QTime(12, 0)), "2025-03-06_pm"},
        {R::DailyRollover, QDateTime(QDate(2025, 3, 6), QTime(0, 0)), "2025-03-06"},
        {R::WeeklyRollover, QDateTime(QDate(2025, 3, 3), QTime(0, 0)), "2025-03-03"},
        {R::MonthlyRollover, QDateTime(QDate(2025, 3, 1), QTime(0, 0)), "2025-03"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(R::periodStart(r.pattern, t), r.start) << r.suffix;
        EXPECT_EQ(R::periodSuffix(r.pattern, r.start).toStdString(), r.suffix);
    }
    // Three hours earlier is 10:47:12, which lies in the half day that starts at midnight, so the
    // suffix changes from pm to am.
    EXPECT_EQ(R::periodSuffix(R::HalfDailyRollover, R::periodStart(R::HalfDailyRollover, t.addSecs(-3 * 3600)))
                  .toStdString(),
              "2025-03-06_am");
}

TEST(RollingFile, HostileTextKeepsTheFileValid) {
    QTemporaryDir dir;
    DailyLog log(dir.path());
    // The length covers the NUL: 3 + 1 + 6 = 10 characters. Without it the text would end at
    // "nul".
    log.line(QString::fromUtf8("nul\0inside", 10));
    log.line(QString::fromUtf8("bad \xff\xfe utf8 \xc3"));
    // 1048576 characters in one message must still make one line.
    log.line(QString(1 << 20, QLatin1Char('y')));
    log.line("after");
    // The log is still open here, so the check also needs every line to have reached the file by
    // the time its write returns.
    const QByteArray bytes = readAll(log.path);
    EXPECT_FALSE(bytes.contains('\0'));
    EXPECT_EQ(bytes.count('\n'), 4);
    EXPECT_TRUE(bytes.contains("nul\\x00inside"));
    EXPECT_TRUE(bytes.endsWith(") after\n"));
    // Valid UTF-8 throughout: decoding and encoding again changes nothing.
    EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
}

// The appender does not create the folder. Getting past the write without an abort is part of the
// test; the check after it shows that no file appeared.
TEST(RollingFile, MissingFolderLosesLinesButNeverFails) {
    QTemporaryDir dir;
    auto* appender = new RollingFileAppender(RollingFileAppender::DailyRollover, dir.path() + "/no/such/ostrellog");
    Logger logger;
    logger.registerAppender(appender);
    CuteMessageLogger(&logger, Logger::Error, "x.cpp", 1, "f").write("nowhere to go");
    EXPECT_FALSE(QFile::exists(dir.path() + "/no/such/ostrellog"));
}

}  // namespace
