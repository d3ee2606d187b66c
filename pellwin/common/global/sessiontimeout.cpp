#include "common/global/sessiontimeout.h"

#include <algorithm>
#include <vector>

#include "common/global/flvcheck.h"
#include "common/global/global.h"
#include "logs/qelog.h"

namespace pellwin::global {

SessionTimeoutSweep::SessionTimeoutSweep(std::function<int64_t()> timeoutSec,
                                         std::shared_ptr<qorvlivesrv::IdleClock> clock)
    : timeoutSec_(std::move(timeoutSec)), clock_(std::move(clock)) {}

SessionTimeoutSweep::~SessionTimeoutSweep() { Stop(); }

std::chrono::seconds SessionTimeoutSweep::Interval(int64_t argSec) {
    return std::chrono::seconds(std::max<int64_t>(argSec, 30));
}

void SessionTimeoutSweep::Start(int64_t argSec) {
    std::lock_guard<std::mutex> l(threadMu_);
    if (thread_.joinable()) return;
    stopped_.store(false);
    thread_ = std::thread([this, argSec] { Run(argSec); });
}

void SessionTimeoutSweep::Stop() {
    std::lock_guard<std::mutex> l(threadMu_);
    stopped_.store(true);
    clock_->Interrupt();
    if (thread_.joinable()) thread_.join();
}

void SessionTimeoutSweep::Run(int64_t argSec) {
    const auto interval = Interval(argSec);
    while (!stopped_.load()) {
        clock_->Sleep(interval);
        if (stopped_.load()) return;
        RunOnce(clock_->NowUnix(), interval);
    }
}

void SessionTimeoutSweep::RunOnce(int64_t now, std::chrono::seconds interval) {
    auto log = logs::DefaultLog();
    std::vector<SessionInfoPtr> sessions;
    (void)SessionCache.IterCb([&](const std::string&, const SessionInfoPtr& s) {
        if (s) sessions.push_back(s);
    });
    const int64_t timeout = timeoutSec_();
    for (const auto& si : sessions) {
        const int64_t diff = now - si->LastPingSec();
        log->Debugf("CheckSessionTimeoutTask, sessionid: %s(%s), diffsec: %d.", si->SessionID, si->Username, diff);
        if (diff <= timeout) continue;
        for (const auto& ci : GetConnInfosBySessionID(si->SessionID)) {
            if (checkFlv(*ci, *si)) {
                log->Warnf("CheckSessionTimeoutTask, si: %s, did: %s, on flv, close skip.", ci->SessionID, ci->Did);
                continue;
            }
            log->Debugf("CheckSessionTimeoutTask, did: %s, uid: %s, sessionid: %s, Close.", ci->Did, si->Username,
                        si->SessionID);
            if (ci->Conn) (void)ci->Conn->Close();
        }
        if (auto mq = si->TakeMqcli()) {
            log->Debugf("CheckSessionTimeoutTask, sessionid: %s, si.Mqcli.Stop().", si->SessionID);
            mq->Stop();
        }
    }
    log->Debugf("CheckSessionTimeoutTask, run interval: %d, OK.", static_cast<int64_t>(interval.count()));
}

}  // namespace pellwin::global
