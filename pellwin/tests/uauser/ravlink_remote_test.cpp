// The ways past the LAN against the fakes on loopback: a device whose NAT
// record names a UPnP mapping is dialled there with LAN authentication; the
// relay is dialled port by port and bridged to a camera of the qerpc
// peer's camera mode; the device entries come from the fake directory.
#include <gtest/gtest.h>
#include <google/protobuf/unknown_field_set.h>

#include <set>
#include <thread>

#include "directory_rig.h"
#include "fake_glbs.h"
#include "fake_relay.h"
#include "peer_proto.h"
#include "ravlink/ravlinkp2p/SyncConn.qerpc.h"
#include "ravlink/ravlinkrelay/RelayStepOne.pb.h"
#include "p2p_rig.h"
#include "ravlink/ravlinkp2p/P2PStepOne.pb.h"
#include "ravlink/ravlinkp2p/ReportConn.pb.h"
#include "ravlink_support.h"
#include "support/free_port.h"
#include "support/log_capture.h"
#include "support/run_key.h"

namespace pellwin::uauser::testing {
namespace {

constexpr const char* kClientId = "client-remote";
constexpr const char* kSecret = "secret-remote";
constexpr const char* kRelayKey = "relay-session-77";

GetConnServersByUser::Conninfo relayEntry(const std::string& did, const std::vector<int>& ports) {
    GetConnServersByUser::Conninfo c;
    c.set_did(did);
    c.mutable_relay()->set_ipaddr("127.0.0.1");
    for (int p : ports) c.mutable_relay()->add_ports(p);
    c.set_req_time(kSignedAt);
    c.set_sign_key(kEntrySign);
    return c;
}

GetConnServersByUser::Conninfo p2pEntry(const std::string& did, int port) {
    GetConnServersByUser::Conninfo c;
    c.set_did(did);
    c.mutable_p2p()->set_ipaddr("127.0.0.1");
    c.mutable_p2p()->add_ports(port);
    c.set_req_time(kSignedAt);
    c.set_sign_key(kEntrySign);
    return c;
}

// The P2P service server of the session's list: where closed links go.
::common::ResSrv reportServer(int port) {
    ::common::ResSrv s;
    s.set_res_srv(kSrvP2P);
    s.set_ipaddr("127.0.0.1");
    s.add_ports(port);
    return s;
}

size_t reports(P2PRig& rig) {
    return qerpc_peer::Requests<ReportConn::Req>(rig.server.Peer().Frames(), fake_p2p::kReportConn).size();
}

GetConnServersByUser::Conninfo upnpEntry(const std::string& did, int port) {
    GetConnServersByUser::Conninfo c;
    c.set_did(did);
    c.mutable_nat()->set_upnp(1);
    c.mutable_nat()->set_upnp_protocol(1);
    c.mutable_nat()->set_external_ip("127.0.0.1");
    c.mutable_nat()->set_upnp_port(port);
    return c;
}

// The fake directory with these entries and a session that asks it.
struct Session {
    std::unique_ptr<fake_glbs::FakeGlbs> dir;
    std::shared_ptr<RecordingSdkCB> sdk = std::make_shared<RecordingSdkCB>();
    ConfigPtr conf;
    ConnCachePtr cache;

    explicit Session(std::vector<GetConnServersByUser::Conninfo> conns, std::vector<::common::ResSrv> srvs = {})
        : dir(StartDirectory("tcp", kClientId, kSecret, std::move(srvs), std::move(conns))) {
        conf = TestConfig(sdk);
        EXPECT_TRUE(conf->SetClientID(kClientId, kSecret).ok());
        EXPECT_TRUE(conf->AddGlbsAddr(Sprintf("tcp://127.0.0.1:%d", dir->Port())).ok());
        cache = std::make_shared<ConnCache>(conf, [](const std::string&) { return true; });
        EXPECT_TRUE(cache->Start().ok());
    }
    ~Session() { dir->Stop(); }
};

struct RelayRig {
    std::unique_ptr<qerpc_peer::CameraMode> cam;
    std::unique_ptr<fake_relay::FakeRelay> relay;

    // Any flag above 0 means the session is up.
    explicit RelayRig(uint64_t stepOneCode = 0, int syncFlag = 2) {
        qerpc_peer::CameraMode::Config ccfg;
        ccfg.key = testsupport::RunKey();
        cam = std::make_unique<qerpc_peer::CameraMode>(ccfg);
        std::string error;
        EXPECT_TRUE(cam->Start(error)) << error;
        SyncConn::Resp ready;
        ready.set_sync_flag(syncFlag);
        qerpc_peer::Reply answer;
        answer.payload = qerpc_peer::Encode(ready);
        cam->Script(SyncConn::kCmdID, answer);
        fake_relay::FakeRelay::Config rcfg;
        rcfg.key = testsupport::RunKey();
        rcfg.sessionKey = kRelayKey;
        rcfg.cameraPort = cam->Port();
        rcfg.stepOneCode = stepOneCode;
        relay = std::make_unique<fake_relay::FakeRelay>(rcfg);
        EXPECT_TRUE(relay->Start(error)) << error;
    }
    ~RelayRig() {
        relay->Stop();
        cam->Stop();
    }
    std::vector<RelayStepOne::Req> StepOnes() const {
        return qerpc_peer::Requests<RelayStepOne::Req>(relay->Peer().Frames(), fake_relay::kStepOne);
    }
    // Once step one came, the relay says the device joined (as `did`).
    std::thread JoinAs(const std::string& did) {
        return std::thread([this, did] {
            if (!relay->Peer().WaitFrames(
                    [](const std::vector<qerpc_peer::Frame>& fs) {
                        for (const auto& f : fs)
                            if (f.cmdId == fake_relay::kStepOne) return true;
                        return false;
                    },
                    30s))
                return;
            std::string error;
            EXPECT_TRUE(relay->SendStepThree(did, 900, error)) << error;
        });
    }
};

// The dial of a device that is on no LAN, while `joiner` plays the far side.
Status DialRemote(const RavlinkPtr& link, std::thread joiner) {
    LocalDevs none;
    const Status st = link->Dail(none);
    if (joiner.joinable()) joiner.join();
    return st;
}

std::set<int> wireFields(const qerpc_peer::Bytes& payload) {
    google::protobuf::UnknownFieldSet fields;
    EXPECT_TRUE(fields.ParseFromArray(payload.data(), static_cast<int>(payload.size())));
    std::set<int> out;
    for (int i = 0; i < fields.field_count(); ++i) out.insert(fields.field(i).number());
    return out;
}

TEST(RavlinkRelay, TheSecondPortConnectsWithOnlyTheNeededFields) {
    RelayRig rig;
    const int dead = testsupport::FreePort();
    Session s({relayEntry("cam-relay", {dead, rig.relay->Port()})});
    auto closes = std::make_shared<RecordingCloseCB>();
    auto link = NewRavlink(s.conf, s.cache, "cam-relay", closes);
    const Status st = DialRemote(link, rig.JoinAs("cam-relay"));
    ASSERT_TRUE(st.ok()) << st.error().text();
    EXPECT_EQ(link->Type(), "relay");
    EXPECT_EQ(link->State(), Ravlink::kStateConnected);
    EXPECT_EQ(link->code.load(), 0u);
    EXPECT_EQ(s.conf->PoolGet("cam-relay"), link);

    const auto ones = rig.StepOnes();
    ASSERT_EQ(ones.size(), 1u);
    EXPECT_EQ(ones[0].user_id(), "user-1");
    EXPECT_EQ(ones[0].remote_did(), "cam-relay");
    EXPECT_EQ(ones[0].req_time(), kSignedAt);
    EXPECT_EQ(ones[0].sign_key(), kEntrySign);
    for (const auto& f : rig.relay->Peer().Frames()) {
        if (f.cmdId == fake_relay::kStepOne && f.rpcType == 0) {
            EXPECT_EQ(wireFields(f.payload), (std::set<int>{1, 2, 5, 10, 11}));
        }
    }

    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
        return !qerpc_peer::Requests<SyncConn::Req>(rig.cam->Peer().Frames(), SyncConn::kCmdID).empty();
    }));
    EXPECT_EQ(qerpc_peer::Requests<SyncConn::Req>(rig.cam->Peer().Frames(), SyncConn::kCmdID).at(0).sync_flag(), 1)
        << "the session start reached the camera through the relay";
    EXPECT_TRUE(link->Close().ok());
    EXPECT_EQ(closes->Count(), 1u);
}

TEST(RavlinkRelay, EachFaultFailsTheWayWithItsCode) {
    struct Case {
        const char* name;
        uint64_t stepOneCode;
        std::optional<std::string> joinAs;  // none: the relay never says the device joined
        int syncFlag;
        uint64_t code;
        size_t syncsMin, syncsMax;  // session starts the camera saw
    };
    const std::vector<Case> cases{
        {"step one refused", 5, std::nullopt, 2, 5, 0, 0},
        {"step three for another device", 0, std::string("cam-other"), 2, 1, 0, 0},
        {"no step three", 0, std::nullopt, 2, 1, 0, 0},
        // Asked again while time is left, a few times at most.
        {"device never ready", 0, std::string("cam-fault-3"), 0, 1, 1, 5},
        {"session start broken", 0, std::string("cam-fault-4"), -3, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RelayRig rig(c.stepOneCode, c.syncFlag);
        const std::string did = std::string("cam-fault-") + std::to_string(&c - cases.data());
        Session s({relayEntry(did, {rig.relay->Port()})});
        s.conf->relayStepThreeMs = 1500;
        auto link = NewRavlink(s.conf, s.cache, did, nullptr);
        const Status st = DialRemote(link, c.joinAs ? rig.JoinAs(*c.joinAs) : std::thread());
        EXPECT_FALSE(st.ok());
        EXPECT_EQ(link->code.load(), c.code);
        EXPECT_EQ(link->State(), Ravlink::kStateIdle);
        EXPECT_EQ(s.conf->PoolGet(did), nullptr);
        const size_t syncs = qerpc_peer::Requests<SyncConn::Req>(rig.cam->Peer().Frames(), SyncConn::kCmdID).size();
        EXPECT_GE(syncs, c.syncsMin);
        EXPECT_LE(syncs, c.syncsMax);
        EXPECT_EQ(rig.StepOnes().size(), 1u);
    }
}

TEST(RavlinkRelay, PortListsAreTriedInOrderWithinTheirBound) {
    RelayRig rig;
    const int relay = rig.relay->Port();
    std::vector<int> eightDead;
    for (int i = 0; i < 8; ++i) eightDead.push_back(testsupport::FreePort());
    struct Case {
        const char* name;
        std::vector<int> ports;
        bool up;
    };
    std::vector<Case> cases{
        {"junk ports skipped", {0, -5, 70000, relay}, true},
        {"no ports", {}, false},
    };
    auto tooFar = eightDead;
    tooFar.push_back(relay);
    cases.push_back({"past the bound", tooFar, false});
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string did = "cam-ports-" + std::to_string(n++);
        const size_t before = rig.StepOnes().size();
        Session s({relayEntry(did, c.ports)});
        auto link = NewRavlink(s.conf, s.cache, did, nullptr);
        const Status st = DialRemote(link, c.up ? rig.JoinAs(did) : std::thread());
        EXPECT_EQ(st.ok(), c.up) << (st.ok() ? "" : st.error().text());
        EXPECT_EQ(rig.StepOnes().size() - before, c.up ? 1u : 0u);
        if (c.up) {
            EXPECT_EQ(link->Type(), "relay");
        } else {
            EXPECT_NE(link->code.load(), 0u);
        }
        (void)link->Close();
    }
}

TEST(RavlinkP2P, ADeviceOffTheLanConnectsAsP2PAndItsCloseIsReported) {
    P2PRig rig;
    Session s({p2pEntry("cam-p2p-link", rig.server.Port())}, {reportServer(rig.server.Port())});
    auto closes = std::make_shared<RecordingCloseCB>();
    auto link = NewRavlink(s.conf, s.cache, "cam-p2p-link", closes);
    const Status st = DialRemote(link, rig.Join("cam-p2p-link"));
    ASSERT_TRUE(st.ok()) << st.error().text();
    EXPECT_EQ(link->Type(), "p2p");
    EXPECT_EQ(link->GetConnInfo().ConnType, "p2p");
    EXPECT_EQ(s.conf->PoolGet("cam-p2p-link"), link);
    const auto ones = qerpc_peer::Requests<P2PStepOne::Req>(rig.server.Peer().Frames(), fake_p2p::kStepOne);
    ASSERT_EQ(ones.size(), 1u);
    EXPECT_EQ(ones[0].req_time(), kSignedAt);
    EXPECT_EQ(ones[0].sign_key(), kEntrySign);

    EXPECT_TRUE(link->Close().ok());
    EXPECT_EQ(closes->Count(), 1u);
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
        for (const auto& r : qerpc_peer::Requests<SyncConn::Req>(rig.camera->Frames(), SyncConn::kCmdID))
            if (r.sync_flag() == -1) return true;
        return false;
    }));
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return reports(rig) >= 1; }));
    const auto r = qerpc_peer::Requests<ReportConn::Req>(rig.server.Peer().Frames(), fake_p2p::kReportConn).at(0);
    EXPECT_EQ(r.conn_type(), 1);
    EXPECT_EQ(r.remote_did(), "cam-p2p-link");
}

TEST(RavlinkP2P, AStepThreeForAnotherDeviceFailsTheWayAndTheRelayFollows) {
    P2PRig p2p;
    RelayRig rig;
    auto entry = relayEntry("cam-both", {rig.relay->Port()});
    *entry.mutable_p2p() = p2pEntry("cam-both", p2p.server.Port()).p2p();
    Session s({entry});
    s.conf->p2pStepThreeMs = 3000;
    testsupport::LogCapture logs;
    auto link = NewRavlink(s.conf, s.cache, "cam-both", nullptr);
    std::thread wrong([&] { p2p.server.SendStepThree("cam-someone-else", "127.0.0.1", p2p.camera->Port(), 5); });
    const Status st = DialRemote(link, rig.JoinAs("cam-both"));
    wrong.join();
    ASSERT_TRUE(st.ok()) << st.error().text();
    EXPECT_EQ(link->Type(), "relay");
    EXPECT_TRUE(logs.Has("not the one asked for"));
    EXPECT_TRUE(logs.Has("P2P way failed"));
    EXPECT_FALSE(P2PRig::HeardHole(p2p.camera->Frames()));
    EXPECT_TRUE(link->Close().ok());
}

TEST(RavlinkP2P, ARelayLinkReportsNothingAtItsClose) {
    P2PRig p2p;
    RelayRig rig;
    Session s({relayEntry("cam-relay-quiet", {rig.relay->Port()})}, {reportServer(p2p.server.Port())});
    auto link = NewRavlink(s.conf, s.cache, "cam-relay-quiet", nullptr);
    const Status st = DialRemote(link, rig.JoinAs("cam-relay-quiet"));
    ASSERT_TRUE(st.ok()) << st.error().text();
    EXPECT_EQ(link->Type(), "relay");
    // The report of a P2P link is sent before Close returns.
    EXPECT_TRUE(link->Close().ok());
    EXPECT_EQ(reports(p2p), 0u);
}

TEST(RavlinkUpnp, AMappedDeviceIsDialledThereWithLanAuthentication) {
    LanCamera camera("cam-upnp", kNewKit);
    Session s({upnpEntry("cam-upnp", camera.cam->Port())});
    s.conf->SetSign("cam-upnp", kSalt);
    auto link = NewRavlink(s.conf, s.cache, "cam-upnp", nullptr);
    LocalDevs none;
    const Status st = link->Dail(none);
    ASSERT_TRUE(st.ok()) << st.error().text();
    EXPECT_EQ(link->State(), Ravlink::kStateConnected);
    const auto auths = camera.cam->LanAuths();
    ASSERT_EQ(auths.size(), 1u);
    EXPECT_EQ(auths[0].user, "cam-upnp");
    EXPECT_TRUE(auths[0].proofValid);
    EXPECT_TRUE(link->Close().ok());
}

TEST(RavlinkRemote, WithoutAnyServerTheDialFailsWithACode) {
    auto sdk = std::make_shared<RecordingSdkCB>();
    auto conf = TestConfig(sdk);
    ASSERT_TRUE(conf->SetClientID(kClientId, kSecret).ok());
    ASSERT_TRUE(conf->AddGlbsAddr(Sprintf("tcp://127.0.0.1:%d", testsupport::FreePort())).ok());
    auto cache = std::make_shared<ConnCache>(conf, [](const std::string&) { return true; });
    auto link = NewRavlink(conf, cache, "cam-nowhere", nullptr);
    LocalDevs none;
    EXPECT_FALSE(link->Dail(none).ok());
    EXPECT_NE(link->code.load(), 0u);
    EXPECT_EQ(link->State(), Ravlink::kStateIdle);
    EXPECT_EQ(conf->PoolGet("cam-nowhere"), nullptr);
}

// LAN, UPnP, P2P and relay dials of four devices at once, each up with its type.
TEST(RavlinkRemote, TheWaysDialAtOnce) {
    LanCamera lan("cam-par-lan", kNewKit);
    LanCamera mapped("cam-par-upnp", kNewKit);
    RelayRig rig;
    P2PRig p2p;
    Session s({upnpEntry("cam-par-upnp", mapped.cam->Port()), relayEntry("cam-par-relay", {rig.relay->Port()}),
               p2pEntry("cam-par-p2p", p2p.server.Port())});
    s.conf->SetSign("cam-par-upnp", kSalt);
    LocalDevs local;
    local.SetDevs({lan.dev});
    struct Dial {
        std::string did;
        std::string type;
        RavlinkPtr link;
        Status st;
    };
    std::vector<Dial> dials{{"cam-par-lan", "local", nullptr, Ok()},
                            {"cam-par-upnp", "local", nullptr, Ok()},
                            {"cam-par-relay", "relay", nullptr, Ok()},
                            {"cam-par-p2p", "p2p", nullptr, Ok()}};
    for (auto& d : dials) d.link = NewRavlink(s.conf, s.cache, d.did, nullptr);
    auto joiner = rig.JoinAs("cam-par-relay");
    auto p2pJoiner = p2p.Join("cam-par-p2p");
    std::vector<std::thread> threads;
    for (auto& d : dials) threads.emplace_back([&d, &local] { d.st = d.link->Dail(local); });
    for (auto& t : threads) t.join();
    joiner.join();
    p2pJoiner.join();
    for (auto& d : dials) {
        SCOPED_TRACE(d.did);
        EXPECT_TRUE(d.st.ok()) << (d.st.ok() ? "" : d.st.error().text());
        EXPECT_EQ(d.link->Type(), d.type);
        EXPECT_TRUE(d.link->Close().ok());
    }
}

}  // namespace
}  // namespace pellwin::uauser::testing
