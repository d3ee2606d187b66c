// The P2P side of the tests: the fake P2P server and a camera of the qerpc
// peer in udp KCP mode that answers the session start, and the hole request
// the camera sends back once it heard the agent's.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_p2p.h"
#include "peer_proto.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc_peer.h"
#include "ravlink/ravlinkp2p/P2PHole.pb.h"
#include "ravlink/ravlinkp2p/SyncConn.qerpc.h"
#include "support/run_key.h"
#include "testsupport/wait.h"
#include "uauser/ravlink/p2pdial.h"

namespace pellwin::uauser::testing {

using namespace std::chrono_literals;

inline constexpr const char* kSessionKey = "p2p-session-0123456789abcdef0123";
inline constexpr int64_t kSignedAt = 1700000123;
inline constexpr const char* kEntrySign = "p2p-entry-signature";

// A hole request as the camera sends it: one datagram.
inline qerpc_peer::Bytes holeDatagram(const std::string& holeString) {
    P2PHole::Req r;
    r.set_hole_string(holeString);
    packets::CmdPacket c;
    c.protoType = packets::kProtoDatagram;
    c.MessageType = packets::kTypePBBin;
    c.Flag = packets::kFlagPlain;
    c.AutoCrypt = true;
    c.Key = testsupport::RunKey();
    c.CmdID = fake_p2p::kHole;
    c.CmdSeq = 77;
    c.RPCType = packets::kRPCRequest;
    c.EncType = 3;
    c.Payload = qerpc_peer::Encode(r);
    auto f = c.Pack();
    EXPECT_TRUE(f.ok());
    return f.ok() ? f.value() : qerpc_peer::Bytes();
}

struct P2PRig {
    fake_p2p::FakeP2P server{fake_p2p::FakeP2P::Config{testsupport::RunKey(), kSessionKey, 120s}};
    std::unique_ptr<qerpc_peer::QerpcPeer> camera;

    P2PRig() {
        auto cfg = qerpc_peer::ServerConfig("udp", testsupport::RunKey(), 120s);
        cfg.kcp = true;
        camera = std::make_unique<qerpc_peer::QerpcPeer>(cfg);
        SyncConn::Resp ready;
        ready.set_sync_flag(1);
        qerpc_peer::Reply r;
        r.payload = qerpc_peer::Encode(ready);
        camera->Script(SyncConn::kCmdID, r);
        std::string error;
        EXPECT_TRUE(server.Start(error)) << error;
        EXPECT_TRUE(camera->Start(error)) << error;
    }
    ~P2PRig() {
        camera->Stop();
        server.Stop();
    }
    P2PDialRequest Request(const std::string& did) const {
        P2PDialRequest req;
        req.uid = "user-p2p";
        req.pass = "pass-p2p";
        req.did = did;
        req.info.set_did(did);
        req.info.mutable_p2p()->set_ipaddr("127.0.0.1");
        req.info.mutable_p2p()->add_ports(server.Port());
        req.info.set_req_time(kSignedAt);
        req.info.set_sign_key(kEntrySign);
        req.nat.set_nat_type(3);
        req.nat.set_upnp(1);
        return req;
    }
    static bool HeardHole(const std::vector<qerpc_peer::Frame>& frames) {
        for (const auto& f : frames)
            if (f.cmdId == fake_p2p::kHole && f.rpcType == 0) return true;
        return false;
    }
    bool CameraHeardHole() const { return HeardHole(camera->Frames()); }
    // The server names the camera (at `port`; 0: its own) as `did`; the
    // camera answers the agent's hole with its own until `stop` is set.
    std::thread Join(const std::string& did, uint16_t port = 0, std::atomic<bool>* stop = nullptr) {
        return std::thread([this, did, port, stop] {
            if (!server.SendStepThree(did, "127.0.0.1", port ? port : camera->Port(), 5)) return;
            if (!camera->WaitFrames(HeardHole, 30s)) return;
            if (!stop) {
                camera->SendDatagram(holeDatagram(kSessionKey));
                return;
            }
            // A lossy path may eat any one of them.
            ostrel::testsupport::waitUntil([&] {
                camera->SendDatagram(holeDatagram(kSessionKey));
                return stop->load();
            });
        });
    }
};

}  // namespace pellwin::uauser::testing
