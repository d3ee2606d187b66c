#include "protoc/base/seelog/logappend.h"

#include "base/seelog/LogAppendUser.qerpc.h"
#include "baselib/common/format.h"
#include "logs/qelog.h"
#include "qerpc/udpcliconn.h"

namespace pellwin::seelog {

LogAppender::LogAppender(LogAppendConfig cfg)
    : cfg_(std::move(cfg)), ctx_(Context::WithCancel(Context::Background())) {
    // The answer is decoded through the registry: the module must be on it.
    if (!cfg_.service) {
        cfg_.service = std::make_shared<qerpc::Service>();
        LogAppendUser::RegisterService(*cfg_.service, nullptr);
    }
}

LogAppender::~LogAppender() {
    ctx_->Cancel();
    tasks_.JoinAll();
}

void LogAppender::Wait() { tasks_.JoinAll(); }

void LogAppender::LogAppend(LogAppendUser::Req req) {
    if (cfg_.host.empty()) {
        logs::DefaultLog()->Error("logAppend, not find logAddrs.");
        return;
    }
    req.set_uid(cfg_.uid);
    req.set_signkey(cfg_.password);
    if (req.uid().empty() || req.signkey().empty()) return;
    (void)tasks_.Spawn([this, req = std::move(req)] { send(req); });  // a refusal is logged
}

void LogAppender::send(const LogAppendUser::Req& req) const {
    auto log = logs::DefaultLog();
    // The transport's read wait outlasts the call's answer wait.
    const int64_t readTimeoutSec = (cfg_.answerTimeoutMs + 999) / 1000 + 1;
    for (int port : cfg_.ports) {
        const std::string addr = Sprintf("%s:%d", cfg_.host, port);
        auto conn = qerpc::DailUDP(addr, cfg_.service, readTimeoutSec, nullptr);
        if (!conn.ok()) {
            log->Errorf("LogAppend, qerpc.DailUDP(%s), error: %s.", addr, conn.error());
            continue;
        }
        auto c = conn.value();
        c->SyncWriteTimeoutMs.store(cfg_.answerTimeoutMs);
        auto answer = LogAppendUser::NewLogAppendUserClient(c).QECall(ctx_, req);
        (void)c->Close();
        if (answer.ok()) return;
        log->Errorf("LogAppend, LogAppendUser.QECall(), error: %s.", answer.error());
    }
}

}  // namespace pellwin::seelog
