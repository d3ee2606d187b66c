#pragma once
// Appender that writes one file and rolls it over by calendar period of the
// message time stamps (local time). At a roll-over the current file is renamed
// to "<file>.<period>" (daily: "<file>.yyyy-MM-dd") and a new file begun; with
// a files limit, the oldest rolled files are removed so that at most that many
// files (the current one included) remain. A file left from an earlier period
// (by its modification time) is rolled at the first write. Each line is
// flushed as it is written.
#include <QFile>
#include <QString>

#include "tarvlog/abstractstringappender.h"

class RollingFileAppender : public AbstractStringAppender {
public:
    enum DatePattern {
        MinutelyRollover = 0,
        HourlyRollover = 1,
        HalfDailyRollover = 2,
        DailyRollover = 3,
        WeeklyRollover = 4,
        MonthlyRollover = 5,
    };

    RollingFileAppender(DatePattern pattern, const QString& fileName);
    ~RollingFileAppender() override;

    QString fileName() const;
    DatePattern datePattern() const;
    void setDatePattern(DatePattern pattern);
    // 0 (the default) keeps every file.
    int logFilesLimit() const;
    void setLogFilesLimit(int limit);

    // Start of the period that holds `time`, and the name suffix of that period.
    static QDateTime periodStart(DatePattern pattern, const QDateTime& time);
    static QString periodSuffix(DatePattern pattern, const QDateTime& start);

protected:
    void append(const QDateTime& time, Logger::LogLevel level, const char* file, int line, const char* function,
                const QString& category, const QString& message) override;

private:
    bool openFile();
    void rollOver(const QDateTime& nextPeriod);
    void removeOldFiles();

    const QString fileName_;
    std::atomic<int> pattern_;
    std::atomic<int> limit_{0};
    QFile file_;
    QDateTime filePeriod_;  // period of what the open file holds; invalid: unknown yet
};
