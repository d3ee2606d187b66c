/*
 * Stores each message that passes the level check and answers queries with copies or counts made
 * under linesMutex_. The scoped helper creates such an appender, lends it to a logger and takes it
 * back before deleting it, so the captured lines end with the helper.
 */
#include "tarvlog/captureappender.h"

CaptureAppender::CaptureAppender() {
    setFormat(QStringLiteral("%{message}"));
    // The base class starts at Debug, which would drop Trace messages.
    setDetailsLevel(Logger::Trace);
}

QList<CapturedLine> CaptureAppender::lines() const {
    std::lock_guard<std::mutex> lock(linesMutex_);
    return lines_;
}

QStringList CaptureAppender::messages() const {
    std::lock_guard<std::mutex> lock(linesMutex_);
    QStringList out;
    for (const CapturedLine& l : lines_) out << l.message;
    return out;
}

// Searches the raw message, not the formatted text; a message holding the needle twice counts
// once.
int CaptureAppender::count(const QString& needle) const {
    std::lock_guard<std::mutex> lock(linesMutex_);
    int n = 0;
    for (const CapturedLine& l : lines_) n += l.message.contains(needle) ? 1 : 0;
    return n;
}

int CaptureAppender::count(const QString& needle, Logger::LogLevel level) const {
    std::lock_guard<std::mutex> lock(linesMutex_);
    int n = 0;
    for (const CapturedLine& l : lines_) n += (l.level == level && l.message.contains(needle)) ? 1 : 0;
    return n;
}

void CaptureAppender::clear() {
    std::lock_guard<std::mutex> lock(linesMutex_);
    lines_.clear();
}

void CaptureAppender::append(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
                             const char* function, const QString& category, const QString& message) {
    CapturedLine l;
    l.time = time;
    l.level = level;
    l.category = category;
    l.line = line;
    l.message = message;
    // Formatted before linesMutex_ is taken, so it is never held together with formatMutex_.
    l.text = formattedString(time, level, file, line, function, category, message);
    std::lock_guard<std::mutex> lock(linesMutex_);
    lines_.append(l);
}

ScopedLogCapture::ScopedLogCapture(const QStringList& categories, Logger* logger)
    : logger_(logger), appender_(new CaptureAppender) {
    // The logger sends a message to one list, so being in several does not capture it twice.
    logger_->registerAppender(appender_);
    for (const QString& c : categories) logger_->registerCategoryAppender(c, appender_);
}

ScopedLogCapture::~ScopedLogCapture() {
    logger_->removeAppender(appender_);
    delete appender_;
}
