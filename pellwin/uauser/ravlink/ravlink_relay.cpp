#include <chrono>
#include <thread>

#include "logs/qelog.h"
#include "ravlink/ravlinkp2p/SyncConn.qerpc.h"
#include "ravlink/ravlinkrelay/RelayStepOne.qerpc.h"
#include "uauser/ravlink/keepalive.h"
#include "uauser/ravlink/ravlink.h"
#include "uauser/ravlink/relaysetups.h"
#include "uauser/registry/cameraregistry.h"

namespace pellwin::uauser {

namespace {

constexpr std::chrono::milliseconds kRelayDialTimeout{3000};
// Ports past these are not tried: a list that long is not a relay's.
constexpr int kMostRelayPorts = 8;
constexpr int kSyncTries = 5;
constexpr std::chrono::milliseconds kSyncGap{200};

using Clock = std::chrono::steady_clock;

// A call that failed or an answer with a non-zero code fails the step, the
// code (or 1) in `failCode`.
template <typename Answer>
Status answered(const Result<Answer>& a, const char* name, uint64_t& failCode) {
    if (!a.ok()) {
        failCode = 1;
        return Error::Format("%s.QECall(), %s", name, a.error());
    }
    if (const uint64_t c = a.value().packet->Code; c != 0) {
        failCode = c;
        return Error::Format("%s, Code: %d", name, c);
    }
    return Ok();
}

// The session start over a fresh link: a flag above 0 is up; 0 means the
// device is still getting ready and is asked again.
Status startSession(const qerpc::TCPCliConnPtr& conn, Clock::time_point deadline, uint64_t& failCode) {
    SyncConn::Req req;
    req.set_sync_flag(1);
    for (int i = 0; i < kSyncTries; ++i) {
        if (i > 0) {
            if (Clock::now() + kSyncGap >= deadline) break;
            std::this_thread::sleep_for(kSyncGap);
        }
        auto a = SyncConn::NewSyncConnClient(conn).QECall(Context::Background(), req);
        if (Status st = answered(a, "SyncConn", failCode); !st) return st;
        const int32_t flag = a.value().resp ? a.value().resp->sync_flag() : 0;
        if (flag > 0) return Ok();
        if (flag != 0) {
            failCode = 1;
            return Error::Format("SyncConn, sync_flag: %d", flag);
        }
    }
    failCode = 1;
    return Error("SyncConn, the device stayed not ready");
}

}  // namespace

Status Ravlink::relaySetUp(const qerpc::TCPCliConnPtr& conn, const GetConnServersByUser::Conninfo& info,
                           uint64_t& failCode) {
    auto log = logs::DefaultLog();
    const std::string link = LinkKey(*conn);
    auto setup = ProcessRelaySetups().Open(link);
    struct Unfile {
        std::string link;
        ~Unfile() { ProcessRelaySetups().Close(link); }
    } unfile{link};

    // Only the fields the relay needs travel; the rest stay at zero.
    RelayStepOne::Req one;
    one.set_user_id(uid_);
    one.set_user_pass(pass_);
    one.set_remote_did(did_);
    one.set_req_time(info.req_time());
    one.set_sign_key(info.sign_key());
    auto a = RelayStepOne::NewRelayStepOneClient(conn).QECall(Context::Background(), one);
    if (Status st = answered(a, "RelayStepOne", failCode); !st) return st;
    const std::string key = a.value().resp ? a.value().resp->session_key() : "";
    if (key.empty()) {
        failCode = 1;
        return Error("RelayStepOne, no session key");
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(conf_->relayStepThreeMs);
    for (;;) {
        auto three = setup->Next(deadline);
        if (!three) {
            failCode = 1;
            return Error::Format("RelayStepThree, none within %d ms", conf_->relayStepThreeMs);
        }
        if (three->session_key() != key) {
            log->Warnf("%s, RelayStepThree of another session, dropped.", conn->String());
            continue;
        }
        if (three->did() != did_) {
            failCode = 1;
            return Error::Format("RelayStepThree, did: %s, asked for: %s", three->did(), did_);
        }
        break;
    }
    return startSession(conn, deadline, failCode);
}

Result<qerpc::TCPCliConnPtr> Ravlink::relayDail(const GetConnServersByUser::Conninfo& info, uint64_t& failCode) {
    RegisterKeepAliveAnswers();
    RegisterRelayStepThree();
    auto log = logs::DefaultLog();
    const auto& relay = info.relay();
    if (relay.ports_size() > kMostRelayPorts)
        log->Warnf("did: %s, relay, %d ports listed, the first %d tried.", did_, relay.ports_size(), kMostRelayPorts);
    Error last("relay, no port to try");
    failCode = 1;
    for (int i = 0; i < relay.ports_size() && i < kMostRelayPorts; ++i) {
        const int port = relay.ports(i);
        if (port <= 0 || port > 65535) {
            log->Warnf("did: %s, relay port %d refused.", did_, port);
            continue;
        }
        const std::string url = Sprintf("tcp://%s:%d", relay.ipaddr(), port);
        auto dialled = qerpc::DailNoReconn(url, {}, CameraService(), kRelayDialTimeout, nullptr);
        if (!dialled.ok()) {
            failCode = 1;
            last = Error::Format("qerpc.DailNoReconn(%s), %s", url, dialled.error());
            log->Warnf("did: %s, relay, %s.", did_, last);
            continue;
        }
        auto conn = dialled.value();
        conn->SetautoClose(false);
        conn->SetRunTK(false);
        if (Status st = relaySetUp(conn, info, failCode); !st) {
            (void)conn->Close();
            last = Error::Format("%s, %s", url, st.error());
            log->Warnf("did: %s, relay, %s.", did_, last);
            continue;
        }
        return conn;
    }
    return last;
}

}  // namespace pellwin::uauser
