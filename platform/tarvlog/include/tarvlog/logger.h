#pragma once
// tarvlog: the process-wide log of the client side.
//
// Usage: a program sets up its appenders once at start-up, for example
//     auto* file = new RollingFileAppender(RollingFileAppender::DailyRollover, dir + "/ostrellog");
//     file->setLogFilesLimit(7);
//     file->setDetailsLevel(Logger::Info);
//     file->setFormat("[%{time}{yyyy-MM-dd HH:mm:ss.zzz}] [%{type:-5}][%{category:-6}] (%{line:-4}) %{message}\n");
//     cuteLoggerInstance()->registerCategoryAppender("cordan", file);
//     cuteLoggerInstance()->registerAppender(file);
// and code anywhere logs with the macros below, either printf-style
// (LOG_INFO("opened %s", name)) or as a stream (LOG_INFO() << "opened" << name,
// LOG_CINFO("cordan") << "(dvastt)" << text). Stream items are separated by one
// space and written without quotes. A message with a category goes to the
// appenders registered for that category, or to the general appenders when
// the category has none; a message without category goes to the general
// appenders. The logger owns what is registered with it. Fatal is a level
// like the others: it never ends the process. Every call is thread-safe; the
// clock that stamps messages can be replaced for tests.
#include <QDateTime>
#include <QDebug>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <vector>

class AbstractAppender;

class Logger {
public:
    enum LogLevel { Trace = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Fatal = 5 };
    using Clock = std::function<QDateTime()>;

    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // "Trace", "Debug", "Info", "Warning", "Error", "Fatal".
    static QString levelToString(LogLevel level);
    // Case-insensitive inverse of levelToString; Debug for unknown text.
    static LogLevel levelFromString(const QString& text);

    // The process-wide instance (never destroyed, so late log calls are safe).
    static Logger* globalInstance();

    // Takes ownership. Registering the same appender again is allowed.
    void registerAppender(AbstractAppender* appender);
    void registerCategoryAppender(const QString& category, AbstractAppender* appender);
    // Removes every registration of the appender and hands ownership back.
    void removeAppender(AbstractAppender* appender);

    // Source of message time stamps; an empty clock restores the system clock.
    void setClock(Clock clock);
    QDateTime now() const;

    void write(LogLevel level, const char* file, int line, const char* function, const char* category,
               const QString& message);
    void write(const QDateTime& time, LogLevel level, const char* file, int line, const char* function,
               const char* category, const QString& message);
    // A failed assertion: one Fatal line 'ASSERT: "<condition>"'. Like every
    // Fatal line it does not end the process.
    void writeAssert(const char* file, int line, const char* function, const char* condition);

private:
    mutable std::shared_mutex mutex_;
    std::vector<AbstractAppender*> general_;
    std::map<QString, std::vector<AbstractAppender*>> byCategory_;
    std::set<AbstractAppender*> owned_;
    Clock clock_;
};

// The process-wide logger.
Logger* cuteLoggerInstance();

// One log message under construction; written when the object goes away
// (stream form) or at once (printf and text forms).
class CuteMessageLogger {
public:
    CuteMessageLogger(Logger* logger, Logger::LogLevel level, const char* file, int line, const char* function,
                      const char* category = nullptr);
    ~CuteMessageLogger();
    CuteMessageLogger(const CuteMessageLogger&) = delete;
    CuteMessageLogger& operator=(const CuteMessageLogger&) = delete;

    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void write(const QString& message);
    // A stream whose items become the message.
    QDebug write();

private:
    Logger* logger_;
    Logger::LogLevel level_;
    const char* file_;
    int line_;
    const char* function_;
    const char* category_;
    QString buffer_;
    bool streamed_ = false;
};

#define TARVLOG_MESSAGE(level, category) \
    CuteMessageLogger(cuteLoggerInstance(), Logger::level, __FILE__, __LINE__, Q_FUNC_INFO, category)

// Uncategorised: LOG_INFO("fmt %d", n) or LOG_INFO() << items.
#define LOG_TRACE TARVLOG_MESSAGE(Trace, nullptr).write
#define LOG_DEBUG TARVLOG_MESSAGE(Debug, nullptr).write
#define LOG_INFO TARVLOG_MESSAGE(Info, nullptr).write
#define LOG_WARNING TARVLOG_MESSAGE(Warning, nullptr).write
#define LOG_ERROR TARVLOG_MESSAGE(Error, nullptr).write
#define LOG_FATAL TARVLOG_MESSAGE(Fatal, nullptr).write

// LOG_ASSERT(pointer): a Fatal line naming the condition's text when it is false.
#define LOG_ASSERT(condition) \
    ((condition) ? void(0) : cuteLoggerInstance()->writeAssert(__FILE__, __LINE__, Q_FUNC_INFO, #condition))

// Categorised streams: LOG_CINFO("cordan") << items.
#define LOG_CTRACE(category) TARVLOG_MESSAGE(Trace, category).write()
#define LOG_CDEBUG(category) TARVLOG_MESSAGE(Debug, category).write()
#define LOG_CINFO(category) TARVLOG_MESSAGE(Info, category).write()
#define LOG_CWARNING(category) TARVLOG_MESSAGE(Warning, category).write()
#define LOG_CERROR(category) TARVLOG_MESSAGE(Error, category).write()
#define LOG_CFATAL(category) TARVLOG_MESSAGE(Fatal, category).write()
