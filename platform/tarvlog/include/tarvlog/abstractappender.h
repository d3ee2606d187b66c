#pragma once
// Base of every log destination: drops messages below its details level and
// serialises the writes that reach it.
#include <QDateTime>
#include <QString>

#include <atomic>
#include <mutex>

#include "tarvlog/logger.h"

class AbstractAppender {
public:
    AbstractAppender();
    virtual ~AbstractAppender();
    AbstractAppender(const AbstractAppender&) = delete;
    AbstractAppender& operator=(const AbstractAppender&) = delete;

    // Lowest level this appender writes; Debug until set.
    Logger::LogLevel detailsLevel() const;
    void setDetailsLevel(Logger::LogLevel level);
    void setDetailsLevel(const QString& level);

    void write(const QDateTime& time, Logger::LogLevel level, const char* file, int line, const char* function,
               const QString& category, const QString& message);

protected:
    // Called with the appender's write lock held, so one call at a time.
    virtual void append(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
                        const char* function, const QString& category, const QString& message) = 0;

private:
    std::atomic<int> detailsLevel_;
    std::mutex writeMutex_;
};
