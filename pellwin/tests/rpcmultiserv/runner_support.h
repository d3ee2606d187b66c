// Helpers of the runner's tests: free ports on 127.0.0.1 for listener URIs,
// qerpc clients over stream and datagram, and the runner with the test
// command module registered.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "micro/rpcmultiserv/multiserv.h"
#include "peer_client.h"
#include "qeudp/raw_udp.h"
#include "qerpc/packets/readers.h"
#include "support/echo_module.h"
#include "support/free_port.h"
#include "support/run_key.h"

namespace pellwin::rpcmultiserv::testing {

using namespace std::chrono_literals;

constexpr uint64_t kTestCmd = 4242;
constexpr uint64_t kUnregistered = 4243;

using testsupport::FreePort;

inline svc::LisConf Lis(const std::string& uri) {
    svc::LisConf l;
    l.Uri = uri;
    return l;
}

inline std::string Uri(const std::string& scheme, uint16_t port) {
    return scheme + "://127.0.0.1:" + std::to_string(port);
}

inline Bytes Encode(const google::protobuf::Message& m) {
    const std::string s = m.SerializeAsString();
    return Bytes(s.begin(), s.end());
}

inline std::string RespText(const packets::CmdPacket& p) {
    qerpctest::Resp r;
    r.ParseFromArray(p.Payload.data(), static_cast<int>(p.Payload.size()));
    return r.text();
}

// The runner over `listen` with the echo module's registrar and registry.
struct Runner {
    std::shared_ptr<testsupport::EchoController> ctl = std::make_shared<testsupport::EchoController>();
    qerpc::ServicePtr registry = std::make_shared<qerpc::Service>();
    std::unique_ptr<MultiServ> ms;

    explicit Runner(std::vector<svc::LisConf> listen, svc::HTTPConf http = {}, svc::PublicConf pub = {}) {
        ms = NewMultiServ(std::move(listen), std::move(pub), std::move(http));
        ms->SetQerpcService(registry);
        ms->SetQErpcServiceRegister([c = ctl](qerpc::Service& s) {
            s.RegisterService(testsupport::EchoDesc(kTestCmd, "RunnerEcho"), c);
        });
    }
};

// A stream client (tcp or tls) through the qerpc peer's client end.
struct StreamClient {
    qerpc_peer::PeerClient c;
    std::string error;
    bool Connect(const std::string& proto, uint16_t port, const qerpc_peer::TlsFiles& tls = {}) {
        return c.Connect(proto, port, tls, error);
    }
    // The answer to one call of `cmd`, null when none came.
    std::unique_ptr<packets::CmdPacket> Call(uint64_t cmd, uint64_t seq, const std::string& text) {
        if (!c.SendCmd({cmd, seq, Encode(testsupport::MakeReq(text))}, testsupport::RunKey())) return nullptr;
        auto r = c.ReadPacket(10s, testsupport::RunKey());
        if (!r.ok()) return nullptr;
        auto* p = packets::PacketAs<packets::CmdPacket>(r.value());
        return p ? std::make_unique<packets::CmdPacket>(*p) : nullptr;
    }
    bool Heartbeat() {
        if (!c.SendHeartbeat()) return false;
        auto r = c.ReadPacket(10s, testsupport::RunKey());
        return r.ok() && r.value()->Kind() == packets::PacketKind::Heartbeat;
    }
};

// A datagram client on 127.0.0.1.
struct DatagramClient {
    qeudp::testing::RawUdp sock;
    packets::PacketPtr Exchange(uint16_t port, const Bytes& datagram) {
        if (!sock.SendTo(port, std::string(datagram.begin(), datagram.end()))) return nullptr;
        bool got = false;
        const std::string answer = sock.Recv(10s, &got);
        if (!got) return nullptr;
        auto r = packets::UnpackUDPQERPC(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
        return r.ok() ? std::move(r).value() : nullptr;
    }
    std::unique_ptr<packets::CmdPacket> Call(uint16_t port, uint64_t cmd, uint64_t seq, const std::string& text) {
        qerpc_peer::Push p{cmd, seq, Encode(testsupport::MakeReq(text))};
        auto a = Exchange(port, qerpc_peer::CmdFrame(p, testsupport::RunKey(), packets::kProtoDatagram));
        auto* c = a ? packets::PacketAs<packets::CmdPacket>(a) : nullptr;
        return c ? std::make_unique<packets::CmdPacket>(*c) : nullptr;
    }
    bool Heartbeat(uint16_t port) {
        packets::HBPacket hb;
        hb.protoType = packets::kProtoDatagram;
        auto frame = hb.Pack();
        if (!frame.ok()) return false;
        auto a = Exchange(port, frame.value());
        return a && a->Kind() == packets::PacketKind::Heartbeat;
    }
};

}  // namespace pellwin::rpcmultiserv::testing
