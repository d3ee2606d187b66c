#include <chrono>

#include "logs/qelog.h"
#include "ravlink/ravlinkrelay/RelayStepOne.qerpc.h"
#include "uauser/ravlink/keepalive.h"
#include "uauser/ravlink/ravlink.h"
#include "uauser/ravlink/relaysetups.h"
#include "uauser/ravlink/sessionstart.h"
#include "uauser/registry/cameraregistry.h"

namespace pellwin::uauser {

namespace {

constexpr std::chrono::milliseconds kRelayDialTimeout{3000};
// Ports past these are not tried: a list that long is not a relay's.
constexpr int kMostRelayPorts = 8;
using Clock = std::chrono::steady_clock;

}  // namespace

Status Ravlink::relaySetUp(const qerpc::TCPCliConnPtr& conn, const GetConnServersByUser::Conninfo& info,
                           uint64_t& failCode) {
    auto log = logs::DefaultLog();
    Filed<RelaySetup> setup(ProcessRelaySetups(), LinkKey(*conn));

    // Only the fields the relay needs travel; the rest stay at zero.
    RelayStepOne::Req one;
    one.set_user_id(uid_);
    one.set_user_pass(pass_);
    one.set_remote_did(did_);
    one.set_req_time(info.req_time());
    one.set_sign_key(info.sign_key());
    auto a = RelayStepOne::NewRelayStepOneClient(conn).QECall(Context::Background(), one);
    if (Status st = Answered(a, "RelayStepOne", failCode); !st) return st;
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
    return StartSession(conn, deadline, failCode);
}

Result<qerpc::RPCCliConnPtr> Ravlink::relayDail(const GetConnServersByUser::Conninfo& info, uint64_t& failCode) {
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
        return qerpc::RPCCliConnPtr(conn);
    }
    return last;
}

}  // namespace pellwin::uauser
