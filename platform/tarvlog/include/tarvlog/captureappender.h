#pragma once
// Appender for tests: keeps every message it receives, formatted and as
// fields, so a test can check the log lines a behaviour must produce.
#include <QList>
#include <QStringList>

#include <mutex>

#include "tarvlog/abstractstringappender.h"

struct CapturedLine {
    QDateTime time;
    Logger::LogLevel level = Logger::Debug;
    QString category;
    int line = 0;
    QString message;
    QString text;  // as the format gives it
};

class CaptureAppender : public AbstractStringAppender {
public:
    // Format "%{message}", details level Trace.
    CaptureAppender();

    QList<CapturedLine> lines() const;
    QStringList messages() const;
    // Number of messages that contain `needle` (all levels, or one level).
    int count(const QString& needle) const;
    int count(const QString& needle, Logger::LogLevel level) const;
    bool contains(const QString& needle) const { return count(needle) > 0; }
    void clear();

protected:
    void append(const QDateTime& time, Logger::LogLevel level, const char* file, int line, const char* function,
                const QString& category, const QString& message) override;

private:
    mutable std::mutex linesMutex_;
    QList<CapturedLine> lines_;
};

// Registers a CaptureAppender on a logger for the lifetime of the object: as a
// general appender and for each category given.
class ScopedLogCapture {
public:
    explicit ScopedLogCapture(const QStringList& categories = {}, Logger* logger = cuteLoggerInstance());
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    CaptureAppender& capture() { return *appender_; }
    CaptureAppender* operator->() { return appender_; }

private:
    Logger* logger_;
    CaptureAppender* appender_;
};
