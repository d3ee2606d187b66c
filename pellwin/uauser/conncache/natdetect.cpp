#include "uauser/conncache/natdetect.h"

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <optional>
#include <thread>
#include <vector>

#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "qerpc/rpcudpserver.h"
#include "ravlink/ipc/user/quiet.h"
#include "ravlink/ravlinknat/NatProbe.qerpc.h"
#include "ravlink/ravlinknat/NatTest1.qerpc.h"
#include "ravlink/ravlinknat/NatTest2.qerpc.h"
#include "ravlink/ravlinknat/ReportNat.qerpc.h"

namespace pellwin::uauser {

namespace {

constexpr std::chrono::milliseconds kRepeatGap{50};
constexpr std::chrono::milliseconds kAnswerWait{1500};
constexpr int32_t kAuthUser = 2;

struct Seen {
    std::string ip;
    int port = 0;
    bool operator==(const Seen& o) const { return ip == o.ip && port == o.port; }
};

bool isIPv4(const std::string& ip) {
    in_addr a{};
    return inet_pton(AF_INET, ip.c_str(), &a) == 1;
}

// What the running pass has heard.
class NatPass {
public:
    void Test1(const NatTest1::Resp& r) {
        std::lock_guard<std::mutex> l(mu_);
        if (!first_) first_ = r;
        cv_.notify_all();
    }
    void Test2(const NatTest2::Resp& r) {
        std::lock_guard<std::mutex> l(mu_);
        if (!second_) second_ = r;
        cv_.notify_all();
    }
    void Probe(const std::string& check) {
        logs::DefaultLog()->Infof("NatDetect, probe \"%s\" reached the pass.", check);
    }
    std::optional<NatTest1::Resp> WaitTest1() {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait_for(l, kAnswerWait, [&] { return first_.has_value(); });
        return first_;
    }
    std::optional<NatTest2::Resp> WaitTest2() {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait_for(l, kAnswerWait, [&] { return second_.has_value(); });
        return second_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::optional<NatTest1::Resp> first_;
    std::optional<NatTest2::Resp> second_;
};

using NatPassPtr = std::shared_ptr<NatPass>;

// An answer with usable outside address fields; junk is logged and dropped.
template <typename Resp>
bool usable(const packets::CmdPacket& pkt, const Resp& r) {
    if (pkt.Code == 0 && isIPv4(r.outside_ipaddr()) && r.outside_port() > 0 && r.outside_port() < 65536) return true;
    logs::DefaultLog()->Warnf("NatDetect, %s answer refused, code: %d, outside: %s:%d.", pkt.CmdName, pkt.Code,
                              r.outside_ipaddr(), r.outside_port());
    return false;
}

// The answers of one NAT test go to the pass, those with usable fields.
template <typename Req, typename Resp, void (NatPass::*Put)(const Resp&)>
class TestController : public ipcuser::QuietController<Req, Resp> {
public:
    TestController(const char* name, NatPassPtr p)
        : ipcuser::QuietController<Req, Resp>(name, ipcuser::DestructLine::None), pass_(std::move(p)) {}
    Status RespHandle(const qerpc::RPCConnPtr&, packets::CmdPacket& pkt, Resp& r) override {
        if (usable(pkt, r)) ((*pass_).*Put)(r);
        return Ok();
    }

private:
    NatPassPtr pass_;
};

using Test1Controller = TestController<NatTest1::Req, NatTest1::Resp, &NatPass::Test1>;
using Test2Controller = TestController<NatTest2::Req, NatTest2::Resp, &NatPass::Test2>;

// "upnp" is a reachability test and is answered; the two probes of a pass
// go to it unanswered.
class ProbeController : public ipcuser::QuietController<NatProbe::Req, NatProbe::Resp> {
public:
    explicit ProbeController(NatPassPtr p) : QuietController("NatProbe", ipcuser::DestructLine::None), pass_(p) {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, NatProbe::Req& r) override {
        if (r.check() == "upnp") {
            NatProbe::Resp empty;
            auto w = qerpc::WriteResp(*conn, pkt, &empty);
            if (!w.ok()) return w.error();
            return Ok();
        }
        if (r.check() == "NatProbe" || r.check() == "DMZProbe") {
            pass_->Probe(r.check());
            return Ok();
        }
        logs::DefaultLog()->Warnf("NatProbe, unknown check \"%s\", ignored.", r.check());
        return Ok();
    }

private:
    NatPassPtr pass_;
};

qerpc::ServicePtr passRegistry(const NatPassPtr& pass) {
    auto svc = std::make_shared<qerpc::Service>();
    NatTest1::RegisterService(*svc, std::make_shared<Test1Controller>("NatTest1", pass));
    NatTest2::RegisterService(*svc, std::make_shared<Test2Controller>("NatTest2", pass));
    NatProbe::RegisterService(*svc, std::make_shared<ProbeController>(pass));
    ReportNat::RegisterService(*svc, std::make_shared<ipcuser::QuietController<ReportNat::Req, ReportNat::Resp>>(
                                         "ReportNat", ipcuser::DestructLine::None));
    return svc;
}

template <typename Req>
void sendTwice(qerpc::RPCCliConn& conn, uint64_t cmdId, const Req& req) {
    auto log = logs::DefaultLog();
    for (int i = 0; i < 2; ++i) {
        if (i > 0) std::this_thread::sleep_for(kRepeatGap);
        if (Status st = conn.InvokeAsync(Context::Background(), cmdId, req); !st)
            log->Warnf("%s, InvokeAsync(%d), %s.", conn.String(), cmdId, st.error());
    }
}

// The socket of one pass and its receive loop.
class PassSocket {
public:
    ~PassSocket() {
        for (auto& c : conns_) (void)c->Close();
        if (srv_) srv_->Stop();
        if (loop_.joinable()) loop_.join();
    }
    Status Open(const qerpc::ServicePtr& svc) {
        qerpc::ServerConfig cfg;
        cfg.Service = svc;
        auto s = qerpc::NewRPCUDPServer("0.0.0.0", 0, 8, cfg);
        if (!s.ok()) return Error::Format("qerpc.NewRPCUDPServer(), %s", s.error());
        srv_ = s.value();
        loop_ = std::thread([srv = srv_] { srv->ServeP2P(); });
        return Ok();
    }
    int Port() const { return srv_->UDPServer->LocalEndpoint().port(); }
    Result<qerpc::UDPCliConnPtr> To(const std::string& addr, int bufSize) {
        auto c = srv_->GetP2PConn(addr, bufSize);
        if (!c.ok()) return Error::Format("GetP2PConn(%s), %s", addr, c.error());
        conns_.push_back(c.value());
        return c.value();
    }

private:
    qerpc::RPCUDPServerPtr srv_;
    std::thread loop_;
    std::vector<qerpc::UDPCliConnPtr> conns_;
};

int32_t decide(const std::optional<NatTest1::Resp>& one, const std::optional<NatTest2::Resp>& two) {
    if (!one || !two) return kNatTypeUnknown;
    const Seen a{one->outside_ipaddr(), one->outside_port()};
    const Seen b{two->outside_ipaddr(), two->outside_port()};
    return a == b ? kNatTypeCone : kNatTypeSymmetric;
}

void report(NatRecord& rec, qerpc::RPCCliConn& conn, const Config& conf) {
    ReportNat::Req req;
    req.set_auth_type(kAuthUser);
    req.set_user_id(conf.Uid());
    req.set_user_pass(conf.Pass());
    *req.mutable_nat() = rec.Get();
    auto a = ReportNat::Module::Call(conn, ReportNat::kCmdID, Context::Background(), req);
    auto log = logs::DefaultLog();
    if (!a.ok()) {
        log->Warnf("ReportNat.QECall(), %s.", a.error());
        return;
    }
    if (a.value().packet->Code != 0) {
        log->Warnf("ReportNat, Code: %d.", a.value().packet->Code);
        return;
    }
    const int32_t upnp = a.value().resp ? a.value().resp->upnp() : 0;
    rec.Update([upnp](::common::Natinfo& n) { n.set_upnp(upnp); });
}

}  // namespace

void NatDetectInto(NatRecord& rec, const ConnCachePtr& cache, const ConfigPtr& conf) {
    auto log = logs::DefaultLog();
    const int64_t now = common::GetTimeMs();
    int64_t last = 0;
    if (!rec.Begin(now, last)) {
        log->Infof("频繁调用NAT检查: %d - %d < 4000, skip.", now, last);
        return;
    }
    if (rec.Detected()) return;
    auto srv = cache->Server(kSrvNat);
    if (!srv || srv->ipaddr().empty() || srv->ports_size() == 0) {
        log->Warnf("NatDetect, no NAT server in the directory's list, skip.");
        return;
    }
    const std::string first = Sprintf("%s:%d", srv->ipaddr(), srv->ports(0));

    auto pass = std::make_shared<NatPass>();
    PassSocket sock;
    if (Status st = sock.Open(passRegistry(pass)); !st) {
        log->Warnf("NatDetect, %s.", st.error());
        return;
    }
    auto one = sock.To(first, conf->recvBuf);
    if (!one.ok()) {
        log->Warnf("NatDetect, %s.", one.error());
        return;
    }
    NatTest1::Req t1;
    t1.set_auth_type(kAuthUser + 10 * sock.Port());
    t1.set_user_id(conf->Uid());
    t1.set_user_pass(conf->Pass());
    sendTwice(*one.value(), NatTest1::kCmdID, t1);
    auto a1 = pass->WaitTest1();

    std::optional<NatTest2::Resp> a2;
    if (a1 && a1->has_srv2() && a1->srv2().ports_size() > 0 && isIPv4(a1->srv2().ipaddr())) {
        auto two = sock.To(Sprintf("%s:%d", a1->srv2().ipaddr(), a1->srv2().ports(0)), conf->recvBuf);
        if (two.ok()) {
            NatTest2::Req t2;
            t2.set_auth_type(kAuthUser);
            t2.set_user_id(conf->Uid());
            t2.set_user_pass(conf->Pass());
            sendTwice(*two.value(), NatTest2::kCmdID, t2);
            a2 = pass->WaitTest2();
        } else {
            log->Warnf("NatDetect, %s.", two.error());
        }
    } else if (a1) {
        log->Warnf("NatDetect, NatTest1 named no usable second server.");
    }

    const int32_t type = decide(a1, a2);
    rec.Update([&](::common::Natinfo& n) {
        n.set_nat_type(type);
        if (a1) n.set_outside_ip(a1->outside_ipaddr());
    });
    rec.SetDetected(type != kNatTypeUnknown);
    log->Infof("NatDetect, nat_type: %d.", type);
    // A server that never answered would not take the report either.
    if (a1) report(rec, *one.value(), *conf);
}

void NatDetect(const ConnCachePtr& cache, const ConfigPtr& conf, const std::string&, const std::string&,
               const std::string&) {
    NatDetectInto(ProcessNatRecord(), cache, conf);
}

}  // namespace pellwin::uauser
