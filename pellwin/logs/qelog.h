// QELog: the agent's leveled, structured logger with a printf-style front.
// Output is the console (tab-separated) or a rolling file (JSON lines),
// optionally doubled into an in-memory LogBuffer. Personal data is masked on
// output unless SetSecLog(false); secret field names are always redacted.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "baselib/common/format.h"
#include "baselib/common/sourceloc.h"
#include "logs/core.h"
#include "logs/field.h"
#include "logs/level.h"

namespace pellwin::logs {

// Thrown by panic-level entries after they are written.
class LogPanic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A format or message text, with the caller's location.
struct LogFormat {
    std::string_view text;
    SourceLoc loc;
    LogFormat(const char* t, SourceLoc l = SourceLoc::current()) : text(t), loc(l) {}  // NOLINT
    LogFormat(const std::string& t, SourceLoc l = SourceLoc::current()) : text(t), loc(l) {}  // NOLINT
};

// The first plain argument, with the caller's location.
struct LogArg {
    FmtArg arg;
    SourceLoc loc;
    template <typename T>
    LogArg(const T& v, SourceLoc l = SourceLoc::current()) : arg(fmtdetail::makeArg(v)), loc(l) {}  // NOLINT
};

class QELog {
public:
    QELog();

    // Level threshold shared by every output of this logger (and of loggers
    // derived from it); takes effect for the next entry.
    void SetLevel(Level l) { atom_->store(static_cast<int>(l), std::memory_order_relaxed); }
    Level GetLevel() const { return static_cast<Level>(atom_->load(std::memory_order_relaxed)); }
    bool Enabled(Level l) const { return static_cast<int>(l) >= atom_->load(std::memory_order_relaxed); }

    // Re-targets the logger; the threshold goes back to the level field (debug).
    Status SetLogFile(const std::string& file, int maxSize, int maxBackups, int maxAge, bool caller);
    // Masking of personal data on output (on by default).
    void SetSecLog(bool on);
    bool SecLog() const;
    Status Flush();
    std::shared_ptr<LogBuffer> Buffer() const { return lb_; }

#define PELLWIN_LOG_LEVEL(Name, Lvl)                                                      \
    template <typename... A>                                                              \
    void Name##f(const LogFormat& f, const A&... a) {                                     \
        if (!Enabled(Lvl)) return;                                                        \
        emit(Lvl, f.loc, Sprintf(f.text, a...), {});                                      \
    }                                                                                     \
    template <typename... A>                                                              \
    void Name(const LogArg& first, const A&... rest) {                                    \
        if (!Enabled(Lvl)) return;                                                        \
        const FmtArg args[] = {first.arg, fmtdetail::makeArg(rest)...};                   \
        emit(Lvl, first.loc, joinPlain(args, 1 + sizeof...(A)), {});                      \
    }                                                                                     \
    template <typename... A>                                                              \
    void Name##w(const LogFormat& msg, const A&... kv) {                                  \
        if (!Enabled(Lvl)) return;                                                        \
        std::vector<Field> fields;                                                        \
        collect(fields, kv...);                                                           \
        emit(Lvl, msg.loc, std::string(msg.text), std::move(fields));                     \
    }
    PELLWIN_LOG_LEVEL(Debug, Level::Debug)
    PELLWIN_LOG_LEVEL(Info, Level::Info)
    PELLWIN_LOG_LEVEL(Warn, Level::Warn)
    PELLWIN_LOG_LEVEL(Error, Level::Error)
    PELLWIN_LOG_LEVEL(DPanic, Level::DPanic)
    PELLWIN_LOG_LEVEL(Panic, Level::Panic)
    PELLWIN_LOG_LEVEL(Fatal, Level::Fatal)
#undef PELLWIN_LOG_LEVEL

    // A logger that adds these key-value pairs to every entry and shares this
    // one's outputs and threshold.
    template <typename... A>
    std::shared_ptr<QELog> With(const A&... kv) const {
        std::vector<Field> fields;
        collect(fields, kv...);
        return derive(std::move(fields), nullptr);
    }
    std::shared_ptr<QELog> Named(const std::string& name) const { return derive({}, &name); }

    // Internal: the settings a targeting uses.
    struct Target {
        std::string file;
        int maxSize = 0, maxBackups = 0, maxAge = 0;
        bool caller = false;
        bool addBuffer = false;
        std::shared_ptr<Sink> sink;  // set: this sink instead of console or file
        Encoding sinkEncoding = Encoding::Json;
    };
    Status Retarget(const Target& t);
    // Internal: the buffer NewLogAndBuffer makes before the first targeting.
    void lbForTargeting(std::shared_ptr<LogBuffer> lb) { lb_ = std::move(lb); }

private:
    struct Front {
        std::vector<std::shared_ptr<Core>> cores;
        bool caller = false;
        std::string name;
        std::vector<Field> context;
    };

    static std::string joinPlain(const FmtArg* args, size_t n);
    static void collect(std::vector<Field>&) {}
    template <typename V, typename... Rest>
    static void collect(std::vector<Field>& out, const std::string& key, const V& v, const Rest&... rest) {
        out.push_back(MakeField(key, v));
        collect(out, rest...);
    }
    template <typename V, typename... Rest>
    static void collect(std::vector<Field>& out, const char* key, const V& v, const Rest&... rest) {
        out.push_back(MakeField(key, v));
        collect(out, rest...);
    }
    static void collect(std::vector<Field>& out, const std::string& dangling) {
        out.push_back(MakeField("!BADKEY", dangling));
    }
    static void collect(std::vector<Field>& out, const char* dangling) { out.push_back(MakeField("!BADKEY", dangling)); }

    void emit(Level l, const SourceLoc& loc, std::string message, std::vector<Field> fields);
    std::shared_ptr<QELog> derive(std::vector<Field> fields, const std::string* name) const;
    std::shared_ptr<const Front> front() const { return std::atomic_load(&front_); }

    std::shared_ptr<const Front> front_;
    std::shared_ptr<std::atomic<int>> atom_;
    Level level_ = Level::Debug;
    mutable std::mutex targetMu_;
    Target target_;
    bool seclog_ = true;
    std::shared_ptr<LogBuffer> lb_;
    bool derived_ = false;
};

using QELogPtr = std::shared_ptr<QELog>;

// A logger on "console" or a rolling file; threshold debug.
QELogPtr NewLog(const std::string& file, int maxSize, int maxBackups, int maxAge, bool caller);
// The same with an in-memory copy of bufSize bytes (below 1024: 1024,
// rounded up to a power of two).
QELogPtr NewLogAndBuffer(const std::string& file, int maxSize, int maxBackups, int maxAge, bool addBuffer,
                         int bufSize, bool caller);
// A logger on a given sink (tests: a CaptureSink).
QELogPtr NewLogToSink(std::shared_ptr<Sink> sink, Encoding enc, bool caller);

// The process-wide default logger: console, debug, caller on, until replaced.
QELogPtr DefaultLog();
void SetDefaultLog(QELogPtr log);

}  // namespace pellwin::logs
