/*
 * Brings two kinds of incoming command to the dial that waits for them. Each controller hands its
 * request to a Take function together with the process-wide table; a step three finds its set-up
 * by sender address, a hole request by hole key. The set-up then stores the arrival for the
 * dialling thread. Receiving and dialling run on different threads, so the key and the hole
 * addresses are only touched under the set-up's mutex.
 */
#include "uauser/ravlink/p2psetups.h"

#include "logs/qelog.h"
#include "ravlink/ipc/user/quiet.h"
#include "ravlink/ravlinkp2p/P2PHole.qerpc.h"
#include "ravlink/ravlinkp2p/P2PStepThree.qerpc.h"
#include "ravlink/ravlinkp2p/holekey.h"
#include "qerpc/service.h"
#include "uauser/registry/cameraregistry.h"

namespace pellwin::uauser {

namespace {

class StepThreeTaker : public ipcuser::QuietController<P2PStepThree::Req, P2PStepThree::Resp> {
public:
    StepThreeTaker() : QuietController("P2PStepThree", ipcuser::DestructLine::None) {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, P2PStepThree::Req& req) override {
        if (!conn) return Error("P2PStepThree, no connection");
        // The server gets its key back whatever becomes of the request.
        P2PStepThree::Resp resp;
        resp.set_session_key(req.session_key());
        // The answer has to be written before the request is judged, because a refusal closes this
        // connection.
        auto w = qerpc::WriteResp(*conn, pkt, &resp);
        if (!w.ok()) logs::DefaultLog()->Warnf("%s, P2PStepThree answer, %s.", conn->String(), w.error());
        Status st = TakeP2PStepThree(ProcessP2PSetups(), conn->RemoteAddr(), req);
        // The refusal ends with the close and is not returned: the request has already been
        // answered and the reason logged.
        if (!st) (void)conn->Close();
        return Ok();
    }
};

class HoleTaker : public ipcuser::QuietController<P2PHole::Req, P2PHole::Resp> {
public:
    HoleTaker() : QuietController("P2PHole", ipcuser::DestructLine::None) {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket&, P2PHole::Req& req) override {
        if (conn) (void)TakeP2PHole(ProcessP2PSetups(), conn->RemoteAddr(), req.hole_string());
        return Ok();
    }
};

}  // namespace

void P2PSetup::SetKey(const std::string& sessionKey) {
    std::lock_guard<std::mutex> l(mu_);
    key_ = sessionKey;
}

std::string P2PSetup::Key() const {
    std::lock_guard<std::mutex> l(mu_);
    return key_;
}

bool P2PSetup::Put(const P2PStepThree::Req& req) {
    // Key() releases the lock before the request is queued, so SetKey may run in between; DialP2P
    // compares the key again when it takes the request out.
    const std::string key = Key();
    if (!key.empty() && req.session_key() != key) return false;
    got_.Put(req);
    return true;
}

void P2PSetup::HoleFrom(const std::string& addr) {
    std::lock_guard<std::mutex> l(mu_);
    // Addresses stay in the set, so repeated requests count once and a WaitHole that starts later
    // returns at once.
    holes_.insert(addr);
    cv_.notify_all();
}

bool P2PSetup::WaitHole(const std::string& addr, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> l(mu_);
    // The predicate keeps the wait going after a spurious wake-up or a hole from another address;
    // at the deadline the result is false unless `addr` has been noted.
    return cv_.wait_until(l, deadline, [&] { return holes_.count(addr) > 0; });
}

P2PSetups& ProcessP2PSetups() {
    static P2PSetups setups;
    return setups;
}

Status TakeP2PStepThree(P2PSetups& setups, const std::string& from, const P2PStepThree::Req& req) {
    auto log = logs::DefaultLog();
    auto setup = setups.Find(from);
    if (!setup) {
        log->Warnf("%s, P2PStepThree, did: %s, no set-up waits for this sender, closed.", from, req.did());
        return Error::Format("P2PStepThree, did: %s, no set-up waits", req.did());
    }
    if (!setup->Put(req)) {
        log->Warnf("%s, P2PStepThree, did: %s, a session key no set-up waits for, closed.", from, req.did());
        return Error::Format("P2PStepThree, did: %s, unknown session key", req.did());
    }
    return Ok();
}

bool TakeP2PHole(P2PSetups& setups, const std::string& from, const std::string& holeString) {
    const std::string hole = ravlinkp2p::HoleKey(holeString);
    auto setup = setups.FindIf([&](const P2PSetup& s) {
        const std::string key = s.Key();
        // A set-up still waiting for its step-one answer has an empty key and must not match. Both
        // strings go through HoleKey, so the derived keys are compared and not the raw text.
        return !key.empty() && ravlinkp2p::HoleKey(key) == hole;
    });
    if (!setup) {
        logs::DefaultLog()->Warnf("%s, P2PHole of no waiting set-up, dropped.", from);
        return false;
    }
    // The sender is noted even if it is not the address being punched; WaitHole does that
    // comparison.
    setup->HoleFrom(from);
    return true;
}

void RegisterP2PControllers() {
    static std::once_flag once;
    // Dials may start at the same time: one registers, and the others wait here until both
    // controllers are in place.
    std::call_once(once, [] {
        auto svc = CameraService();
        P2PStepThree::RegisterService(*svc, std::make_shared<StepThreeTaker>());
        P2PHole::RegisterService(*svc, std::make_shared<HoleTaker>());
    });
}

}  // namespace pellwin::uauser
