#include "uauser/ravlink/heartbeat.h"

#include "baselib/common/clock.h"
#include "baselib/common/context.h"
#include "logs/qelog.h"
#include "ravlink/ravlinkp2p/ConnHB.qerpc.h"
#include "uauser/config.h"

namespace pellwin::uauser {

using namespace std::chrono;

Heartbeat::Heartbeat(qerpc::RPCCliConnPtr conn, HeartbeatSettings s, std::string name, DeadFunc dead)
    : conn_(std::move(conn)), s_(s), name_(std::move(name)), dead_(std::move(dead)) {}

Heartbeat::~Heartbeat() { Stop(); }

void Heartbeat::Start() {
    std::lock_guard<std::mutex> l(mu_);
    if (started_ || stop_) return;
    started_ = true;
    auto self = shared_from_this();
    (void)task_.SpawnLoop([self] { self->run(); });
}

void Heartbeat::Stop() {
    {
        std::lock_guard<std::mutex> l(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    // From the task itself: it ends right after, holding its own reference.
    task_.JoinAll();
}

int64_t Heartbeat::RoundTrip(int64_t sentMs, int64_t nowMs) { return nowMs > sentMs ? nowMs - sentMs : 0; }

void Heartbeat::LinkLost() {
    {
        std::lock_guard<std::mutex> l(mu_);
        lost_ = true;
    }
    cv_.notify_all();
}

bool Heartbeat::sleepFor(milliseconds d) {
    std::unique_lock<std::mutex> l(mu_);
    return !cv_.wait_for(l, d, [&] { return stop_ || lost_; });
}

void Heartbeat::logAnswer(int64_t rtt, int64_t nowMs) {
    const bool verbose = Config::DebugConnHBU();
    const int64_t gapMs = verbose ? 900 : 2600;
    const int64_t slowMs = verbose ? 500 : 800;
    if (nowMs - lastLogMs_ <= gapMs && rtt <= slowMs) return;
    lastLogMs_ = nowMs;
    logs::DefaultLog()->Debugf("%s, ConnHB.Resp, RTT: %d, clock difference: %d.", name_, rtt, clockDiff_.load());
}

void Heartbeat::run() {
    auto log = logs::DefaultLog();
    const milliseconds interval(s_.hbms > 0 ? s_.hbms : 1);
    int missed = 0;
    int64_t lastAnswerMs = common::GetTimeMs();
    int64_t ansSeq = 0;
    std::string why;
    auto ended = [&] {
        std::lock_guard<std::mutex> l(mu_);
        if (lost_ && !stop_) why = "connection lost";
        return stop_ || lost_;
    };
    if (!s_.beats) {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait(l, [&] { return stop_ || lost_; });
        l.unlock();
        (void)ended();
    }
    try {
        // Beats start one interval apart, whether or not the last was answered.
        auto next = steady_clock::now() + interval;
        while (s_.beats && sleepFor(duration_cast<milliseconds>(next - steady_clock::now()))) {
            next += interval;
            ConnHB::Req req;
            const int64_t sent = common::GetTimeMs();
            req.set_time_ms(sent);
            req.set_ans_seq(ansSeq);
            auto ctx = Context::WithDeadline(Context::Background(), next);
            auto r = ConnHB::Module::Call(*conn_, ConnHB::kCmdID, ctx, req);
            const int64_t now = common::GetTimeMs();
            if (r.ok() && r.value().packet && r.value().packet->Code == 0) {
                missed = 0;
                lastAnswerMs = now;
                ++ansSeq;
                answers_.fetch_add(1);
                const int64_t rtt = RoundTrip(r.value().resp->time_ms(), now);
                rtt_.store(rtt);
                const int64_t camera = r.value().resp->time_resp_ts();
                if (camera > 0) clockDiff_.store(camera - (now - rtt / 2));
                logAnswer(rtt, now);
            } else {
                ++missed;
                if (r.ok()) log->Debugf("%s, ConnHB, answer code: %d.", name_, r.value().packet->Code);
                else log->Debugf("%s, ConnHB, %s.", name_, r.error());
            }
            if (conn_->IsClose()) {
                why = "connection closed";
                break;
            }
            if (missed >= s_.failhb) {
                why = Sprintf("%d heartbeats unanswered", missed);
                break;
            }
            if (s_.failms > 0 && now - lastAnswerMs >= s_.failms) {
                why = Sprintf("no heartbeat answer for %d ms", now - lastAnswerMs);
                break;
            }
        }
    } catch (const std::exception& e) {
        log->Errorf("%s, heartbeat task, %s.", name_, e.what());
        return;
    }
    if (why.empty()) (void)ended();
    if (why.empty()) return;
    log->Warnf("%s, heartbeat watchdog, %s, closing.", name_, why);
    if (dead_) dead_(why);
}

}  // namespace pellwin::uauser
