/*
 * Drops messages below a minimum level and hands the rest, one at a time, to the subclass's
 * append().
 */
#include "tarvlog/abstractappender.h"

AbstractAppender::AbstractAppender() : detailsLevel_(Logger::Debug) {}

AbstractAppender::~AbstractAppender() = default;

Logger::LogLevel AbstractAppender::detailsLevel() const {
    return static_cast<Logger::LogLevel>(detailsLevel_.load());
}

void AbstractAppender::setDetailsLevel(Logger::LogLevel level) { detailsLevel_.store(level); }

void AbstractAppender::setDetailsLevel(const QString& level) { setDetailsLevel(Logger::levelFromString(level)); }

void AbstractAppender::write(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
                             const char* function, const QString& category, const QString& message) {
    // Checked before the lock, so a filtered message never waits for a slow append(); with Info
    // (2) set, Debug (1) is dropped.
    if (level < detailsLevel()) return;
    std::lock_guard<std::mutex> lock(writeMutex_);
    append(time, level, file, line, function, category, message);
}
