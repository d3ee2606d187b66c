#include "logs/qelog.h"

#include <cstdlib>

namespace pellwin::logs {

QELog::QELog() : atom_(std::make_shared<std::atomic<int>>(static_cast<int>(Level::Info))) {
    front_ = std::make_shared<Front>();
}

std::string QELog::joinPlain(const FmtArg* args, size_t n) {
    // Operands are joined with a blank where neither side is a text.
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        bool isText = args[i].type == FmtArg::Type::Text;
        bool prevText = i > 0 && args[i - 1].type == FmtArg::Type::Text;
        if (i > 0 && !isText && !prevText) out += ' ';
        out += fmtdetail::format("%v", &args[i], 1);
    }
    return out;
}

void QELog::emit(Level l, const SourceLoc& loc, std::string message, std::vector<Field> fields) {
    auto f = front();
    Entry e;
    e.level = l;
    e.time = std::chrono::system_clock::now();
    e.name = f->name;
    e.hasCaller = f->caller;
    e.caller = loc;
    e.message = std::move(message);
    if (f->context.empty()) {
        e.fields = std::move(fields);
    } else {
        e.fields = f->context;
        e.fields.insert(e.fields.end(), std::make_move_iterator(fields.begin()), std::make_move_iterator(fields.end()));
    }
    for (const auto& c : f->cores) c->Write(e);
    if (l == Level::Panic) throw LogPanic(e.message);
    if (l == Level::Fatal) {
        for (const auto& c : f->cores) (void)c->Sync();
        std::_Exit(1);
    }
}

std::shared_ptr<QELog> QELog::derive(std::vector<Field> fields, const std::string* name) const {
    auto child = std::make_shared<QELog>();
    child->atom_ = atom_;
    auto base = front();
    auto f = std::make_shared<Front>(*base);
    f->context.insert(f->context.end(), fields.begin(), fields.end());
    if (name) f->name = f->name.empty() ? *name : f->name + "." + *name;
    child->front_ = f;
    {
        std::lock_guard<std::mutex> lock(targetMu_);
        child->target_ = target_;
        child->seclog_ = seclog_;
    }
    child->lb_ = lb_;
    child->derived_ = true;
    return child;
}

Status QELog::Retarget(const Target& t) {
    std::lock_guard<std::mutex> lock(targetMu_);
    std::shared_ptr<Core> main;
    if (t.sink) {
        main = std::make_shared<IOCore>(t.sinkEncoding, t.sink);
    } else if (t.file == "console") {
        main = std::make_shared<IOCore>(Encoding::Console, std::make_shared<ConsoleSink>());
    } else {
        auto writer = std::make_unique<Logger>();
        writer->Filename = t.file;
        writer->MaxSize = t.maxSize;
        writer->MaxBackups = t.maxBackups;
        writer->MaxAge = t.maxAge;
        writer->Compress = false;
        writer->UsePellora = true;
        main = std::make_shared<IOCore>(Encoding::Json, std::make_shared<FileSink>(std::move(writer)));
    }
    auto f = std::make_shared<Front>();
    const Desensitizer& d = DefaultDesensitizer();
    // Masking covers every output, the file as much as the buffer copy.
    f->cores.push_back(seclog_ ? std::make_shared<DesensitizeCore>(main, d) : main);
    if (t.addBuffer && lb_) {
        std::shared_ptr<Core> buf = std::make_shared<IOCore>(Encoding::Json, lb_);
        f->cores.push_back(seclog_ ? std::make_shared<DesensitizeCore>(buf, d) : buf);
    }
    f->caller = t.caller;
    auto old = front();
    f->name = old->name;
    f->context = old->context;
    std::atomic_store(&front_, std::shared_ptr<const Front>(f));
    target_ = t;
    return Ok();
}

Status QELog::SetLogFile(const std::string& file, int maxSize, int maxBackups, int maxAge, bool caller) {
    Target t;
    {
        std::lock_guard<std::mutex> lock(targetMu_);
        t = target_;
    }
    t.file = file;
    t.maxSize = maxSize;
    t.maxBackups = maxBackups;
    t.maxAge = maxAge;
    t.caller = caller;
    t.sink = nullptr;
    auto st = Retarget(t);
    atom_->store(static_cast<int>(level_));
    return st;
}

void QELog::SetSecLog(bool on) {
    Target t;
    {
        std::lock_guard<std::mutex> lock(targetMu_);
        seclog_ = on;
        t = target_;
    }
    (void)Retarget(t);
}

bool QELog::SecLog() const {
    std::lock_guard<std::mutex> lock(targetMu_);
    return seclog_;
}

Status QELog::Flush() {
    auto f = front();
    for (const auto& c : f->cores) {
        auto st = c->Sync();
        if (!st) return st;
    }
    return Ok();
}

QELogPtr NewLogAndBuffer(const std::string& file, int maxSize, int maxBackups, int maxAge, bool addBuffer,
                         int bufSize, bool caller) {
    auto log = std::make_shared<QELog>();
    QELog::Target t;
    t.file = file;
    t.maxSize = maxSize;
    t.maxBackups = maxBackups;
    t.maxAge = maxAge;
    t.caller = caller;
    t.addBuffer = addBuffer;
    if (addBuffer) log->lbForTargeting(NewLB(static_cast<size_t>(bufSize < 1024 ? 1024 : bufSize)));
    (void)log->Retarget(t);
    log->SetLevel(Level::Debug);
    return log;
}

QELogPtr NewLog(const std::string& file, int maxSize, int maxBackups, int maxAge, bool caller) {
    return NewLogAndBuffer(file, maxSize, maxBackups, maxAge, false, 0, caller);
}

QELogPtr NewLogToSink(std::shared_ptr<Sink> sink, Encoding enc, bool caller) {
    auto log = std::make_shared<QELog>();
    QELog::Target t;
    t.caller = caller;
    t.sink = std::move(sink);
    t.sinkEncoding = enc;
    (void)log->Retarget(t);
    log->SetLevel(Level::Debug);
    return log;
}

namespace {

QELogPtr& defaultSlot() {
    static QELogPtr log = NewLog("console", 0, 0, 0, true);
    return log;
}

}  // namespace

QELogPtr DefaultLog() { return std::atomic_load(&defaultSlot()); }

void SetDefaultLog(QELogPtr log) {
    if (log) std::atomic_store(&defaultSlot(), std::move(log));
}

}  // namespace pellwin::logs
