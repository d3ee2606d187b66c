#include "qemq/qemqclient.h"

#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "qemq/brokerservice.h"
#include "qemq/callqeiotcmd.h"
#include "qemq/qemqd/QEMQConnect.qerpc.h"
#include "qemq/qemqd/QEMQDisconnect.qerpc.h"
#include "qemq/qemqd/QEMQPing.qerpc.h"
#include "qemq/qemqd/QEMQSubscribe.qerpc.h"
#include "qemq/qemqd/clientid.h"
#include "qerpc/taskgroup.h"
#include "qerpc/tcpcliconn.h"
#include "qerpc/udpcliconn.h"

namespace pellwin::qemq {

using namespace std::chrono_literals;

namespace {

constexpr uint64_t kConnectBusy = 201;
constexpr int kConnectRetries = 3;
constexpr auto kConnectRetryWait = 2s;
constexpr auto kReconnectWait = 3s;
constexpr auto kDialTimeout = 5s;
// The udp transport ends a link after this long without a datagram; the
// broker link has no idle close of its own, so it is set out of reach.
constexpr int64_t kUdpReadTimeoutSec = 24 * 3600;

std::string connText(const qerpc::RPCCliConnPtr& c) { return c ? c->String() : std::string("<nil>"); }

}  // namespace

struct QEMQClient::Core {
    explicit Core(uauser::ConfigPtr c) : conf(std::move(c)) {}

    const uauser::ConfigPtr conf;
    std::vector<std::string> transports{"udp", "tcp"};
    std::function<void(uint64_t)> onError;
    std::function<void(int32_t)> onDisconnect;

    mutable std::mutex mu;
    std::condition_variable cv;
    int state = 0;
    bool stopping = false;  // Stop was called
    bool ended = false;     // the broker ended the session: no reconnect
    qerpc::RPCCliConnPtr conn;
    std::string outside;
    qerpc::TaskGroup tasks;

    // True when the client is to stop (waits up to `d` for that).
    bool waitEnd(std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> l(mu);
        return cv.wait_for(l, d, [&] { return stopping || ended; });
    }
    bool over() const {
        std::lock_guard<std::mutex> l(mu);
        return stopping || ended;
    }
    void notify() {
        { std::lock_guard<std::mutex> l(mu); }
        cv.notify_all();
    }

    void handlePublish(const QEMQPublish::Req& req) {
        std::string why;
        auto json = PublishToCall(req, why);
        if (!json) {
            logs::DefaultLog()->Debugf("QEMQPublish, msg_id: %s, topic: %s, %s, dropped.", req.msg_id(), req.topic(),
                                       why);
            return;
        }
        const auto& cb = conf->Callbacks();
        if (!cb) {
            logs::DefaultLog()->Warnf("QEMQPublish, msg_id: %s, no session callbacks, dropped.", req.msg_id());
            return;
        }
        cb->QeiotCmdCB(conf->Uid(), *json);
    }

    void brokerEnded(int32_t closeCode) {
        qerpc::RPCCliConnPtr c;
        std::function<void(int32_t)> h;
        {
            std::lock_guard<std::mutex> l(mu);
            ended = true;
            c = conn;
            h = onDisconnect;
        }
        cv.notify_all();
        if (h) h(closeCode);
        // Not on the link's own reader.
        if (c) tasks.Spawn([c] { c->Close(); });
    }
};

namespace {

qerpc::RPCCliConnPtr dial(const std::string& proto, const std::string& addr, const qerpc::ServicePtr& svc) {
    if (proto == "udp") {
        auto u = qerpc::DailUDP(addr, svc, kUdpReadTimeoutSec, nullptr);
        if (!u.ok()) {
            logs::DefaultLog()->Warnf("QEMQClient, udp %s, %s.", addr, u.error());
            return nullptr;
        }
        return u.value();
    }
    auto t = qerpc::DailNoReconn("tcp://" + addr, {}, svc, kDialTimeout, nullptr);
    if (!t.ok()) {
        logs::DefaultLog()->Warnf("QEMQClient, tcp %s, %s.", addr, t.error());
        return nullptr;
    }
    return t.value();
}

// What opening the broker session gave.
struct Opened {
    bool answered = false;  // false: the link failed, try the next one
    uint64_t code = 0;
    uint32_t hbInterval = 0;
};

Opened openSession(QEMQClient::Core& core, const qerpc::RPCCliConnPtr& conn) {
    const std::string uid = core.conf->Uid();
    for (int attempt = 0;; ++attempt) {
        QEMQConnect::Req req;
        req.set_account(uid);
        req.set_password(core.conf->Pass());
        req.set_client_id(qemqd::ClientID(uid, qemqd::kNoHardware));
        req.set_historymsg_type(1);
        req.set_historymsg_count(0);
        req.set_req_timems(common::GetTimeMs());
        req.set_will_qos(1);
        auto r = QEMQConnect::NewQEMQConnectClient(conn).QECall(Context::Background(), req);
        if (!r.ok()) {
            logs::DefaultLog()->Warnf("%s, QEMQConnect, %s.", connText(conn), r.error());
            return {};
        }
        Opened o;
        o.answered = true;
        o.code = r.value().packet->Code;
        if (o.code == 0) {
            o.hbInterval = r.value().resp->hb_interval();
            return o;
        }
        logs::DefaultLog()->Warnf("%s, QEMQConnect, Code: %d, attempt: %d.", connText(conn), o.code, attempt + 1);
        if (o.code != kConnectBusy || attempt >= kConnectRetries) return o;
        if (core.waitEnd(kConnectRetryWait)) return {};
    }
}

void subscribe(const QEMQClient::Core& core, const qerpc::RPCCliConnPtr& conn) {
    QEMQSubscribe::Req req;
    auto* t = req.add_topics();
    t->set_topic("/qorv/2u/notify/" + core.conf->Uid());
    t->set_qos(1);
    t->set_cluster(2);
    auto r = QEMQSubscribe::NewQEMQSubscribeClient(conn).QECall(Context::Background(), req);
    if (!r.ok()) {
        logs::DefaultLog()->Warnf("%s, QEMQSubscribe, %s.", connText(conn), r.error());
        return;
    }
    if (r.value().packet->Code != 0)
        logs::DefaultLog()->Warnf("%s, QEMQSubscribe, Code: %d.", connText(conn), r.value().packet->Code);
}

void ping(QEMQClient::Core& core, const qerpc::RPCCliConnPtr& conn) {
    auto r = QEMQPing::NewQEMQPingClient(conn).QECall(Context::Background(), QEMQPing::Req());
    if (!r.ok()) {
        logs::DefaultLog()->Warnf("%s, QEMQPing, %s.", connText(conn), r.error());
        return;
    }
    if (r.value().packet->Code != 0) {
        logs::DefaultLog()->Warnf("%s, QEMQPing, Code: %d.", connText(conn), r.value().packet->Code);
        return;
    }
    const std::string& outside = r.value().resp->outside_ipaddr();
    if (outside.empty()) return;
    logs::DefaultLog()->Debugf("%s, QEMQPing, outside_ipaddr: %s.", connText(conn), outside);
    std::lock_guard<std::mutex> l(core.mu);
    core.outside = outside;
}

// Keeps one open link alive until it drops or the client ends. The link's
// close is heard through its context, so no connection call runs under the
// client's lock.
void keepAlive(const std::shared_ptr<QEMQClient::Core>& core, const qerpc::RPCCliConnPtr& conn, uint32_t hbSec) {
    auto gone = std::make_shared<std::atomic<bool>>(false);
    auto closed = conn->HandleClose();
    const uint64_t watch = closed->OnDone([core, gone] {
        gone->store(true);
        core->notify();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> l(core->mu);
            auto done = [&] { return core->stopping || core->ended || gone->load(); };
            if (hbSec == 0) core->cv.wait(l, done);
            else core->cv.wait_for(l, std::chrono::seconds(hbSec), done);
            if (done()) break;
        }
        ping(*core, conn);
    }
    if (watch) closed->RemoveOnDone(watch);
}

void run(const std::shared_ptr<QEMQClient::Core>& core, const qerpc::ServicePtr& svc) {
    const std::string addr = core->conf->iotgwAddr + ":" + std::to_string(core->conf->iotgwPort);
    while (!core->over()) {
        qerpc::RPCCliConnPtr conn;
        Opened opened;
        for (const auto& proto : core->transports) {
            auto c = dial(proto, addr, svc);
            if (!c) continue;
            c->SetAutoHB(false);
            {
                std::lock_guard<std::mutex> l(core->mu);
                core->conn = c;
            }
            opened = openSession(*core, c);
            if (opened.answered) {
                conn = c;
                break;
            }
            c->Close();
            if (core->over()) break;
        }
        if (conn && opened.code != 0) {
            conn->Close();
            std::function<void(uint64_t)> h;
            {
                std::lock_guard<std::mutex> l(core->mu);
                core->conn = nullptr;
                h = core->onError;
            }
            logs::DefaultLog()->Errorf("QEMQClient, %s, the broker refused the session, Code: %d.", addr, opened.code);
            if (h) h(opened.code);
            return;
        }
        if (conn) {
            logs::DefaultLog()->Infof("%s, QEMQClient, session open, hb_interval: %d.", connText(conn),
                                      opened.hbInterval);
            subscribe(*core, conn);
            keepAlive(core, conn, opened.hbInterval);
            if (core->over()) return;
            logs::DefaultLog()->Warnf("%s, QEMQClient, link lost, reconnecting.", connText(conn));
            conn->Close();
        }
        {
            std::lock_guard<std::mutex> l(core->mu);
            core->conn = nullptr;
        }
        if (core->waitEnd(kReconnectWait)) return;
    }
}

}  // namespace

QEMQClient::QEMQClient(uauser::ConfigPtr conf) : core_(std::make_shared<Core>(std::move(conf))) {}

QEMQClient::~QEMQClient() {
    if (State() == 1) Stop();
    if (runner_.joinable()) runner_.join();
    core_->tasks.JoinAll();
}

void QEMQClient::SetTransports(std::vector<std::string> transports) {
    std::lock_guard<std::mutex> l(core_->mu);
    core_->transports = std::move(transports);
}

void QEMQClient::SetErrorHandler(std::function<void(uint64_t)> h) {
    std::lock_guard<std::mutex> l(core_->mu);
    core_->onError = std::move(h);
}

void QEMQClient::SetDisconnectHandler(std::function<void(int32_t)> h) {
    std::lock_guard<std::mutex> l(core_->mu);
    core_->onDisconnect = std::move(h);
}

void QEMQClient::Start() {
    std::unique_lock<std::mutex> l(core_->mu);
    if (core_->state == 1) {
        logs::DefaultLog()->Warnf("已经建立连接: %s, 不可重复调用.", connText(core_->conn));
        return;
    }
    if (core_->conf->iotgwAddr.empty()) {
        logs::DefaultLog()->Warnf("qc.conf.iotgwAddr, 连接地址不能为空.");
        return;
    }
    core_->state = 1;
    core_->stopping = false;
    core_->ended = false;
    l.unlock();
    if (runner_.joinable()) runner_.join();  // a run the broker ended earlier
    std::weak_ptr<Core> weak = core_;
    auto events = std::make_shared<BrokerEvents>();
    events->publish = [weak](QEMQPublish::Req req) {
        auto core = weak.lock();
        if (!core) return;
        core->tasks.Spawn([core, req = std::move(req)] { core->handlePublish(req); });
    };
    events->disconnect = [weak](int32_t code) {
        if (auto core = weak.lock()) core->brokerEnded(code);
    };
    events->outsideAddr = [weak](const std::string& a) {
        if (auto core = weak.lock()) {
            std::lock_guard<std::mutex> g(core->mu);
            core->outside = a;
        }
    };
    auto svc = NewBrokerService(events);
    runner_ = std::thread([core = core_, svc] { run(core, svc); });
}

void QEMQClient::Stop() {
    qerpc::RPCCliConnPtr conn;
    {
        std::lock_guard<std::mutex> l(core_->mu);
        if (core_->state != 1) {
            logs::DefaultLog()->Debugf("QEMQClient.Stop(), not started, nothing to do.");
            return;
        }
        logs::DefaultLog()->Debugf("QEMQClient.Stop(), %s, stopping.", connText(core_->conn));
        core_->state = 0;
        core_->stopping = true;
        conn = core_->conn;
    }
    core_->cv.notify_all();
    if (conn && !conn->IsClose()) {
        auto ctx = Context::WithTimeout(Context::Background(), 1s);
        auto r = QEMQDisconnect::NewQEMQDisconnectClient(conn).QECall(ctx, QEMQDisconnect::Req());
        if (!r.ok()) logs::DefaultLog()->Debugf("%s, QEMQDisconnect, %s.", connText(conn), r.error());
        conn->Close();
    }
    if (runner_.joinable()) runner_.join();
    core_->tasks.JoinAll();
    logs::DefaultLog()->Debugf("QEMQClient.Stop(), stopped.");
}

int QEMQClient::State() const {
    std::lock_guard<std::mutex> l(core_->mu);
    return core_->state;
}

std::string QEMQClient::OutsideAddr() const {
    std::lock_guard<std::mutex> l(core_->mu);
    return core_->outside;
}

}  // namespace pellwin::qemq
