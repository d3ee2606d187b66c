/*
 * Routes each message to the appenders of its category or to the general ones. A CuteMessageLogger
 * made by the macros passes printf-style and plain text on at once, while streamed items collect
 * in a buffer that its destructor sends. Logger::write gets a time stamp from now() and then calls
 * the appenders under a shared lock; registration, removal and a change of clock take the same
 * lock exclusively.
 */
#include "tarvlog/logger.h"

#include <QStringList>

#include <algorithm>
#include <cstdarg>
#include <mutex>

#include "tarvlog/abstractappender.h"
#include "localtime.h"

namespace {

// Indexed by LogLevel, so the order has to match the enum.
const char* const kLevelNames[] = {"Trace", "Debug", "Info", "Warning", "Error", "Fatal"};

// Keeps a repeated registration from writing the same message twice.
void appendUnique(std::vector<AbstractAppender*>& list, AbstractAppender* appender) {
    if (std::find(list.begin(), list.end(), appender) == list.end()) list.push_back(appender);
}

}  // namespace

Logger::Logger() = default;

Logger::~Logger() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    // owned_ holds an appender once however many lists name it, so none is deleted twice.
    for (AbstractAppender* a : owned_) delete a;
    owned_.clear();
    general_.clear();
    byCategory_.clear();
}

QString Logger::levelToString(LogLevel level) {
    const int i = static_cast<int>(level);
    // Covers values cast from integers: 9 would read past the table and gives "Debug" instead, the
    // same fallback as in levelFromString.
    if (i < Trace || i > Fatal) return QStringLiteral("Debug");
    return QString::fromLatin1(kLevelNames[i]);
}

Logger::LogLevel Logger::levelFromString(const QString& text) {
    const QString t = text.trimmed();
    for (int i = Trace; i <= Fatal; ++i) {
        if (t.compare(QLatin1String(kLevelNames[i]), Qt::CaseInsensitive) == 0) return static_cast<LogLevel>(i);
    }
    return Debug;
}

Logger* Logger::globalInstance() {
    // Never destroyed: threads may still log while static objects go away.
    static Logger* const instance = new Logger;
    return instance;
}

Logger* cuteLoggerInstance() { return Logger::globalInstance(); }

void Logger::registerAppender(AbstractAppender* appender) {
    if (!appender) return;
    std::unique_lock<std::shared_mutex> lock(mutex_);
    appendUnique(general_, appender);
    owned_.insert(appender);
}

void Logger::registerCategoryAppender(const QString& category, AbstractAppender* appender) {
    if (!appender) return;
    std::unique_lock<std::shared_mutex> lock(mutex_);
    appendUnique(byCategory_[category], appender);
    owned_.insert(appender);
}

void Logger::removeAppender(AbstractAppender* appender) {
    // Waits until running writes have released their shared lock. An appender must not call this
    // from inside its own write, since that thread already holds the lock.
    std::unique_lock<std::shared_mutex> lock(mutex_);
    general_.erase(std::remove(general_.begin(), general_.end(), appender), general_.end());
    for (auto it = byCategory_.begin(); it != byCategory_.end();) {
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), appender), list.end());
        // An emptied list has to go: write picks the list by key, so an empty one left here would
        // swallow the category's messages instead of letting them reach the general appenders.
        it = list.empty() ? byCategory_.erase(it) : std::next(it);
    }
    owned_.erase(appender);
}

void Logger::setClock(Clock clock) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    clock_ = std::move(clock);
}

QDateTime Logger::now() const {
    Clock clock;
    {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        // Copied so that the clock runs without the lock; it may then call setClock without
        // waiting for itself.
        clock = clock_;
    }
    if (clock) return clock();
    std::lock_guard<std::mutex> lock(tarvlog_internal::localTimeMutex());
    return QDateTime::currentDateTime();
}

std::mutex& tarvlog_internal::localTimeMutex() {
    // Local to the function, so it exists at first use, even during the start-up of other static
    // objects.
    static std::mutex m;
    return m;
}

void Logger::write(LogLevel level, const char* file, int line, const char* function, const char* category,
                   const QString& message) {
    // now() takes and releases the shared lock before the other overload locks it. Calling it
    // under that lock would lock the mutex twice in one thread, which is undefined.
    write(now(), level, file, line, function, category, message);
}

void Logger::writeAssert(const char* file, int line, const char* function, const char* condition) {
    write(Fatal, file, line, function, nullptr,
          QStringLiteral("ASSERT: \"%1\"").arg(QString::fromUtf8(condition ? condition : "")));
}

void Logger::write(const QDateTime& time, LogLevel level, const char* file, int line, const char* function,
                   const char* category, const QString& message) {
    const QString cat = category ? QString::fromUtf8(category) : QString();
    // Held shared while writing, so an appender cannot be removed and
    // deleted under a thread that is using it.
    std::shared_lock<std::shared_mutex> lock(mutex_);
    const std::vector<AbstractAppender*>* targets = &general_;
    if (!cat.isEmpty()) {
        auto it = byCategory_.find(cat);
        if (it != byCategory_.end()) targets = &it->second;
    }
    for (AbstractAppender* a : *targets) a->write(time, level, file, line, function, cat, message);
}

CuteMessageLogger::CuteMessageLogger(Logger* logger, Logger::LogLevel level, const char* file, int line,
                                     const char* function, const char* category)
    : logger_(logger), level_(level), file_(file), line_(line), function_(function), category_(category) {}

CuteMessageLogger::~CuteMessageLogger() {
    // The other forms have already written their message. LOG_INFO() without items still writes an
    // empty one.
    if (!streamed_ || !logger_) return;
    // The stream puts a space after every item; the last one is not wanted.
    if (buffer_.endsWith(QLatin1Char(' '))) buffer_.chop(1);
    logger_->write(level_, file_, line_, function_, category_, buffer_);
}

void CuteMessageLogger::write(const char* format, ...) {
    if (!logger_) return;
    QString message;
    if (format) {
        va_list args;
        va_start(args, format);
        message = QString::vasprintf(format, args);
        va_end(args);
    }
    logger_->write(level_, file_, line_, function_, category_, message);
}

void CuteMessageLogger::write(const QString& message) {
    if (logger_) logger_->write(level_, file_, line_, function_, category_, message);
}

QDebug CuteMessageLogger::write() {
    // The returned stream writes into buffer_, so it has to end before this object does. Within
    // one statement it does: temporaries are destroyed in reverse order of creation, so the stream
    // is finished when the destructor above reads the buffer.
    streamed_ = true;
    QDebug stream(&buffer_);
    stream.noquote();
    return stream;
}
