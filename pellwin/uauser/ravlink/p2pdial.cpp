/*
 * Opens and closes a direct UDP path to a camera, with one P2PSetup as the meeting point between
 * the dialling thread and the controllers that receive incoming packets. DialP2P runs its stages
 * in a fixed order because each feeds the next: the step-one answer gives the session key, the key
 * picks the right step three, and that request gives the address to punch. CloseP2P also depends
 * on order: the notice goes out while the link is open, the speed is read before the close, and
 * the report comes last on a connection of its own.
 */
#include "uauser/ravlink/p2pdial.h"

#include <arpa/inet.h>

#include <chrono>
#include <thread>

#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/defaultkey.h"
#include "ravlink/ravlinkp2p/P2PHole.qerpc.h"
#include "ravlink/ravlinkp2p/P2PStepOne.qerpc.h"
#include "ravlink/ravlinkp2p/ReportConn.qerpc.h"
#include "ravlink/ravlinkp2p/SyncConn.qerpc.h"
#include "uauser/ravlink/keepalive.h"
#include "uauser/ravlink/p2psetups.h"
#include "uauser/ravlink/sessionstart.h"
#include "uauser/registry/cameraregistry.h"

namespace pellwin::uauser {

namespace {

using Clock = std::chrono::steady_clock;

// KCP rejects packets whose conversation number differs from its own, so both ends have to use
// this same value.
constexpr uint32_t kKcpConv = 121;
// The longest wait after one hole request before the next is sent; within the 3000 ms of kHoleWait
// that makes about 30 requests.
constexpr std::chrono::milliseconds kHoleGap{100};
constexpr std::chrono::milliseconds kHoleWait{3000};
constexpr std::chrono::milliseconds kAfterCloseNotice{30};
constexpr int64_t kReportReadTimeoutSec = 5;

// inet_pton with AF_INET takes dotted IPv4 text only, so a host name, an IPv6 address or an empty
// string is refused, as is a port outside 1 to 65535.
bool usableAddr(const std::string& ip, int port) {
    in_addr a{};
    return inet_pton(AF_INET, ip.c_str(), &a) == 1 && port > 0 && port < 65536;
}

// Turns a code of 0 into 1, because 0 stands for no failure, and hands the error back so that a
// caller can set both in one return statement.
Error fail(uint64_t& failCode, uint64_t code, Error e) {
    failCode = code == 0 ? 1 : code;
    return e;
}

// The device's address to punch: inside its own network when both sides
// share a public address, else its public one.
Result<std::string> holeTarget(const P2PStepThree::Req& three, const std::string& ourOutside) {
    std::string ip = three.outside_ipaddr();
    int port = three.outside_port();
    // Many routers do not pass a packet sent from inside to their own public address back in, so
    // two peers behind one router need the local address. Without a nat record the public one is
    // kept.
    if (ip == ourOutside && three.has_nat()) {
        ip = three.nat().local_ip();
        port = three.nat().local_port();
    }
    if (!usableAddr(ip, port)) return Error::Format("P2PStepThree, device address %s:%d refused", ip, port);
    return Sprintf("%s:%d", ip, port);
}

}  // namespace

Result<P2PLink> DialP2P(const P2PDialRequest& in, uint64_t& failCode) {
    RegisterKeepAliveAnswers();
    // The controllers have to be registered before step one goes out, since the step three and the
    // hole request come in as commands of their own and not as answers to a call made here.
    RegisterP2PControllers();
    auto log = logs::DefaultLog();
    const auto& p2p = in.info.p2p();
    if (p2p.ports_size() == 0 || !usableAddr(p2p.ipaddr(), p2p.ports(0)))
        return fail(failCode, 1, Error("p2p, no usable P2P server"));
    const std::string server = Sprintf("%s:%d", p2p.ipaddr(), p2p.ports(0));

    auto made = qerpc::NewP2PRudp(server, CameraService(), in.bufSize, true);
    if (!made.ok()) return fail(failCode, 1, Error::Format("qerpc.NewP2PRudp(%s), %s", server, made.error()));
    auto [rudp, srvConn] = made.value();
    const std::string from = srvConn->RemoteAddr();
    // The set-up has no key yet. A step three that overtakes the step-one answer is therefore
    // queued by Put unchecked and compared in the loop below.
    Filed<P2PSetup> setup(ProcessP2PSetups(), from);

    P2PStepOne::Req one;
    one.set_user_id(in.uid);
    one.set_user_pass(in.pass);
    one.set_remote_did(in.did);
    one.set_is_retry(0);
    *one.mutable_nat() = in.nat;
    // These fields replace what the copied nat record held, so the peer learns the address and
    // port of the very socket that will do the punching.
    one.mutable_nat()->set_local_ip(rudp->LAddr().address().to_string());
    one.mutable_nat()->set_local_port(rudp->LAddr().port());
    one.mutable_nat()->set_upnp(0);
    one.set_req_time(in.info.req_time());
    one.set_sign_key(in.info.sign_key());
    auto a = P2PStepOne::NewP2PStepOneClient(srvConn).QECall(Context::Background(), one);
    if (Status st = Answered(a, "P2PStepOne", failCode); !st) return st.error();
    const std::string key = a.value().resp ? a.value().resp->session_key() : "";
    const std::string ourOutside = a.value().resp ? a.value().resp->outside_ipaddr() : "";
    // A missing response ends here too. An empty key must not go further, because P2PSetup reads
    // it as "not known yet" and would let any step three in.
    if (key.empty()) return fail(failCode, 1, Error("P2PStepOne, no session key"));
    setup->SetKey(key);

    // One deadline covers the whole loop, so ignored requests do not extend the wait: with 5500
    // ms, a stray one at 2000 ms leaves 3500 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(in.stepThreeMs);
    std::optional<P2PStepThree::Req> three;
    while (!three) {
        auto got = setup->Next(deadline);
        if (!got) return fail(failCode, 1, Error::Format("P2PStepThree, none within %d ms", in.stepThreeMs));
        if (got->session_key() != key || got->did() != in.did) {
            log->Warnf("%s, P2PStepThree, did: %s, not the one asked for (%s), ignored.", from, got->did(), in.did);
            continue;
        }
        three = got;
    }
    auto target = holeTarget(*three, ourOutside);
    if (!target.ok()) return fail(failCode, 1, target.error());

    auto hole = rudp->MakeP2pHoleConn(target.value());
    if (!hole.ok()) return fail(failCode, 1, Error::Format("MakeP2pHoleConn(%s), %s", target.value(), hole.error()));
    auto conn = hole.value();
    P2PHole::Req h;
    h.set_hole_string(key);
    const auto holeDeadline = Clock::now() + kHoleWait;
    bool open = false;
    while (!open && Clock::now() < holeDeadline) {
        // A failed send is only logged, because the next round sends again until the hole
        // deadline.
        if (Status st = conn->InvokeAsync(Context::Background(), P2PHole::kCmdID, h); !st)
            log->Warnf("%s, P2PHole, %s.", target.value(), st.error());
        // The wait is cut to what is left of the total: a round that starts at 2950 ms waits 50
        // ms, not 100. A hole request noted before the wait began counts as well.
        open = setup->WaitHole(target.value(), std::min(holeDeadline, Clock::now() + kHoleGap));
    }
    if (!open) {
        (void)conn->Close();
        return fail(failCode, 1, Error::Format("P2PHole, nothing came back from %s", target.value()));
    }

    conn->SetautoClose(false);
    conn->SetRunTK(false);
    conn->KCPStart(kKcpConv, qerpc::KcpSetting{});
    // The limit builds on the fixed hole deadline, so time saved while punching goes to the
    // session start: a hole open after 200 ms leaves 2800 + 5500 = 8300 ms. On failure the
    // connection is closed here, as no P2PLink is returned to own it.
    if (Status st = StartSession(conn, holeDeadline + std::chrono::milliseconds(in.stepThreeMs), failCode); !st) {
        (void)conn->Close();
        return st.error();
    }
    log->Infof("%s, did: %s, P2P link up.", conn->String(), in.did);
    return P2PLink{rudp, conn, key, common::GetTimeMs()};
}

Status CloseP2P(P2PLink& link, const std::string& uid, const std::string& pass, const std::string& did,
              const std::string& reportAddr) {
    auto log = logs::DefaultLog();
    if (link.conn) {
        // One packet, no answer awaited: the device may already be gone.
        SyncConn::Req bye;
        bye.set_sync_flag(-1);
        if (Status st = link.conn->InvokeAsync(Context::Background(), SyncConn::kCmdID, bye); !st)
            log->Warnf("%s, SyncConn -1, %s.", link.conn->String(), st.error());
        // Gives the notice time to leave before Close ends the connection under it.
        std::this_thread::sleep_for(kAfterCloseNotice);
    }
    const auto speed = link.conn ? link.conn->GetSpeed() : qerpc::Speed{};
    Status closed;
    if (link.conn) closed = link.conn->Close();
    if (reportAddr.empty()) return closed;
    auto report = qerpc::DailUDP(reportAddr, CameraService(), kReportReadTimeoutSec, nullptr);
    // From here on a failure is only logged: the caller gets the result of closing the link,
    // whatever becomes of the report.
    if (!report.ok()) {
        log->Warnf("ReportConn, qerpc.DailUDP(%s), %s.", reportAddr, report.error());
        return closed;
    }
    ReportConn::Req r;
    r.set_user_id(uid);
    r.set_user_pass(pass);
    r.set_remote_did(did);
    r.set_conn_type(1);
    // The schema's counts are 32 bits wide: larger ones keep their low bits.
    r.set_length(static_cast<int32_t>(static_cast<uint32_t>(common::GetTimeMs() - link.startMs)));
    // For example, 3000000000 bytes are sent as -1294967296, and 4294967301 bytes as 5.
    r.set_recv_byte(static_cast<int32_t>(static_cast<uint32_t>(speed.readTotal)));
    r.set_send_byte(static_cast<int32_t>(static_cast<uint32_t>(speed.writeTotal)));
    r.set_create_time(common::GetUTCTimeSec());
    auto a = ReportConn::NewReportConnClient(report.value()).QECall(Context::Background(), r);
    if (!a.ok()) log->Warnf("ReportConn.QECall(), %s.", a.error());
    (void)report.value()->Close();
    return closed;
}

}  // namespace pellwin::uauser
