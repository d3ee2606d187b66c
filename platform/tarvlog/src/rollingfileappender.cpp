/*
 * Writes lines to one file and moves it aside when a message belongs to a later period than the
 * file's contents. append opens the file if needed, compares the start of the message's period
 * with filePeriod_, rolls over when it is later, then writes and flushes. The file and its period
 * have no lock here and rely on AbstractAppender::write calling append one at a time; pattern and
 * limit are atomics because their setters run outside that lock.
 */
#include "tarvlog/rollingfileappender.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "localtime.h"

namespace {

// Matches the suffixes that periodSuffix writes. The two have to change together, or
// removeOldFiles no longer finds the rolled files.
QString suffixPattern(RollingFileAppender::DatePattern pattern) {
    switch (pattern) {
    case RollingFileAppender::MinutelyRollover:
        return QStringLiteral("\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}");
    case RollingFileAppender::HourlyRollover:
        return QStringLiteral("\\d{4}-\\d{2}-\\d{2}_\\d{2}");
    case RollingFileAppender::HalfDailyRollover:
        return QStringLiteral("\\d{4}-\\d{2}-\\d{2}_(am|pm)");
    case RollingFileAppender::DailyRollover:
    case RollingFileAppender::WeeklyRollover:
        return QStringLiteral("\\d{4}-\\d{2}-\\d{2}");
    case RollingFileAppender::MonthlyRollover:
        return QStringLiteral("\\d{4}-\\d{2}");
    }
    return QStringLiteral("\\d{4}-\\d{2}-\\d{2}");
}

}  // namespace

// Touches no file yet; the first append opens it.
RollingFileAppender::RollingFileAppender(DatePattern pattern, const QString& fileName)
    : fileName_(fileName), pattern_(pattern) {}

RollingFileAppender::~RollingFileAppender() { file_.close(); }

QString RollingFileAppender::fileName() const { return fileName_; }

RollingFileAppender::DatePattern RollingFileAppender::datePattern() const {
    return static_cast<DatePattern>(pattern_.load());
}

void RollingFileAppender::setDatePattern(DatePattern pattern) { pattern_.store(pattern); }

int RollingFileAppender::logFilesLimit() const { return limit_.load(); }

void RollingFileAppender::setLogFilesLimit(int limit) { limit_.store(limit < 0 ? 0 : limit); }

QDateTime RollingFileAppender::periodStart(DatePattern pattern, const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    switch (pattern) {
    case MinutelyRollover:
        return QDateTime(d, QTime(t.hour(), t.minute()));
    case HourlyRollover:
        return QDateTime(d, QTime(t.hour(), 0));
    case HalfDailyRollover:
        // 14:30 belongs to the half day that starts at 12:00, 09:15 to the one that starts at
        // 00:00.
        return QDateTime(d, QTime(t.hour() < 12 ? 0 : 12, 0));
    case DailyRollover:
        return QDateTime(d, QTime(0, 0));
    case WeeklyRollover:
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, so this goes back to Monday: on a
        // Wednesday it adds 1 - 3 = -2 days.
        return QDateTime(d.addDays(1 - d.dayOfWeek()), QTime(0, 0));
    case MonthlyRollover:
        return QDateTime(QDate(d.year(), d.month(), 1), QTime(0, 0));
    }
    return QDateTime(d, QTime(0, 0));
}

QString RollingFileAppender::periodSuffix(DatePattern pattern, const QDateTime& start) {
    switch (pattern) {
    case MinutelyRollover:
        return start.toString(QStringLiteral("yyyy-MM-dd_HH-mm"));
    case HourlyRollover:
        return start.toString(QStringLiteral("yyyy-MM-dd_HH"));
    case HalfDailyRollover:
        return start.toString(QStringLiteral("yyyy-MM-dd_")) +
               (start.time().hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
    case DailyRollover:
    case WeeklyRollover:
        return start.toString(QStringLiteral("yyyy-MM-dd"));
    case MonthlyRollover:
        return start.toString(QStringLiteral("yyyy-MM"));
    }
    return start.toString(QStringLiteral("yyyy-MM-dd"));
}

bool RollingFileAppender::openFile() {
    // The file stays open between messages; after a failed open the next message tries again.
    if (file_.isOpen()) return true;
    file_.setFileName(fileName_);
    const QFileInfo info(fileName_);
    // Looked up before open, which creates a missing file. An empty file has nothing to roll.
    const bool existing = info.exists() && info.size() > 0;
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    // Content left by an earlier run belongs to the period of its last change. After a roll-over
    // the period is already known and is kept.
    if (existing && !filePeriod_.isValid()) {
        std::lock_guard<std::mutex> lock(tarvlog_internal::localTimeMutex());
        filePeriod_ = periodStart(datePattern(), info.lastModified());
    }
    return true;
}

void RollingFileAppender::append(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
                                 const char* function, const QString& category, const QString& message) {
    if (!openFile()) return;  // folder missing or not writable: the line is lost, nothing else
    QDateTime period;
    bool roll = false;
    {
        // openFile can lock this mutex too, and it is not recursive, so that call has to stay
        // outside this block.
        std::lock_guard<std::mutex> lock(tarvlog_internal::localTimeMutex());
        period = periodStart(datePattern(), time);
        // A new or empty file takes the period of its first message, so that message never causes
        // a roll-over.
        if (!filePeriod_.isValid()) filePeriod_ = period;
        // Only forward: a clock set back keeps writing into the current file.
        roll = period > filePeriod_;
    }
    if (roll) rollOver(period);
    // rollOver closes the file and opens it again, and the second step can fail.
    if (!file_.isOpen()) return;
    file_.write(formattedString(time, level, file, line, function, category, message).toUtf8());
    file_.flush();
}

void RollingFileAppender::rollOver(const QDateTime& nextPeriod) {
    // openFile does nothing while file_ is open, so without this close later lines would not go to
    // a new file.
    file_.close();
    // Named after the period of the content, not of the new message: a daily file last written on
    // Monday gets Monday's date even if the next message comes on Wednesday.
    const QString rolled = fileName_ + QLatin1Char('.') + periodSuffix(datePattern(), filePeriod_);
    if (QFile::exists(rolled)) {
        // The period was rolled before (clock moved): keep both contents.
        QFile target(rolled);
        QFile current(fileName_);
        // Copied in blocks of 65536 bytes, so a large log is not read into memory whole.
        if (target.open(QIODevice::WriteOnly | QIODevice::Append) && current.open(QIODevice::ReadOnly)) {
            while (!current.atEnd()) target.write(current.read(1 << 16));
            current.close();
            target.close();
            QFile::remove(fileName_);
        }
    } else {
        QFile::rename(fileName_, rolled);
    }
    // Moved on after the old name is built; otherwise the next message would roll again.
    filePeriod_ = nextPeriod;
    removeOldFiles();
    openFile();
}

void RollingFileAppender::removeOldFiles() {
    const int limit = logFilesLimit();
    if (limit <= 0) return;
    const QFileInfo info(fileName_);
    QDir dir = info.absoluteDir();
    // Escaping keeps the dots of the file name literal, and the anchors demand a match of the
    // whole name, so a neighbour ending in ".bak" is left alone.
    const QRegularExpression rolledName(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) +
                                        QStringLiteral("\\.") + suffixPattern(datePattern()) +
                                        QStringLiteral("$"));
    QStringList rolled;
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (rolledName.match(name).hasMatch()) rolled << name;
    }
    // With a limit of 7 six rolled files stay, so of nine found the first three go; a limit of 1
    // keeps none.
    rolled.sort();  // the suffixes sort by time
    // The current file counts towards the limit.
    while (rolled.size() > limit - 1) dir.remove(rolled.takeFirst());
}
