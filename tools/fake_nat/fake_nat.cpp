/*
 * Runs two UDP peers that answer NAT test requests through responder callbacks. The second peer
 * gets its callback in the constructor, the first only in Start, since its answers must name the
 * port that the second has bound. Probes go out from the first peer, and their answers are counted
 * by scanning the frames it has received.
 */
#include "fake_nat.h"

#include "peer_proto.h"
#include "ravlink/ravlinknat/NatTest1.pb.h"
#include "ravlink/ravlinknat/NatTest2.pb.h"
#include "ravlink/ravlinknat/ReportNat.pb.h"

namespace fake_nat {

namespace {

// The outside address fields of both NAT answers, from the sender seen.
template <typename Resp>
Resp seenFrom(const qerpc_peer::Frame& f) {
    // When the sender's address does not split, both outside fields stay unset and the answer
    // still goes out.
    Resp r;
    std::string ip;
    int port = 0;
    if (qerpc_peer::SplitAddr(f.from, ip, port)) {
        r.set_outside_ipaddr(ip);
        r.set_outside_port(port);
    }
    return r;
}

qerpc_peer::Reply answer(const google::protobuf::MessageLite& m) {
    return qerpc_peer::Reply{0, qerpc_peer::Encode(m), 0, false};
}

size_t probeAnswers(const std::vector<qerpc_peer::Frame>& frames) {
    size_t n = 0;
    for (const auto& f : frames)
        if (f.cmdId == kNatProbe && f.rpcType == 1 && f.kind == pellwin::packets::PacketKind::Cmd) ++n;
    return n;
}

}  // namespace

FakeNat::FakeNat(Config cfg)
    : cfg_(std::move(cfg)),
      first_(qerpc_peer::ServerConfig("udp", cfg_.key, cfg_.lifetime)),
      second_(qerpc_peer::ServerConfig("udp", cfg_.key, cfg_.lifetime)) {
    second_.SetResponder([port = cfg_.secondSeenPort](const qerpc_peer::Frame& f) -> std::optional<qerpc_peer::Reply> {
        if (f.cmdId != kNatTest2) return std::nullopt;
        auto r = seenFrom<NatTest2::Resp>(f);
        if (port != 0) r.set_outside_port(port);
        return answer(r);
    });
}

bool FakeNat::Start(std::string& error) {
    if (!second_.Start(error)) return false;
    // srv2 is captured by value, so the second peer must be started before this line; otherwise
    // its port would not be known yet.
    first_.SetResponder([upnp = cfg_.upnp, srv2 = second_.Port()](
                            const qerpc_peer::Frame& f) -> std::optional<qerpc_peer::Reply> {
        if (f.cmdId == kNatTest1) {
            auto r = seenFrom<NatTest1::Resp>(f);
            r.mutable_srv2()->set_ipaddr("127.0.0.1");
            r.mutable_srv2()->add_ports(srv2);
            return answer(r);
        }
        if (f.cmdId == kReportNat) {
            ReportNat::Resp r;
            r.set_upnp(upnp);
            return answer(r);
        }
        return std::nullopt;
    });
    return first_.Start(error);
}

void FakeNat::Stop() {
    first_.Stop();
    second_.Stop();
}

int FakeNat::Probe(const std::string& check) {
    NatProbe::Req req;
    req.set_check(check);
    // fetch_add gives each call its own number, even from several threads, beginning at 500.
    return qerpc_peer::PushRequest(first_, kNatProbe, seq_.fetch_add(1), req);
}

size_t FakeNat::ProbeAnswers() const { return probeAnswers(first_.Frames()); }

bool FakeNat::WaitProbeAnswers(size_t n, std::chrono::milliseconds timeout) const {
    // n is a total over the frames held, not an increase: with 2 answers in, waiting for one more
    // takes n = 3.
    return first_.WaitFrames([n](const std::vector<qerpc_peer::Frame>& f) { return probeAnswers(f) >= n; }, timeout);
}

}  // namespace fake_nat
