// Helpers of the UDP and P2P tests: the qerpc peer over udp, datagrams as a
// peer writes them, and waiting on state.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "qerpc/packets/readers.h"
#include "qerpc_peer.h"
#include "qeudp/raw_udp.h"
#include "support/echo_module.h"
#include "support/run_key.h"

namespace pellwin::qerpc::testing {

using qeudp::testing::RawUdp;
using ostrel::testsupport::waitUntil;

constexpr uint64_t kEcho = 10;

inline std::unique_ptr<qerpc_peer::QerpcPeer> StartUdpPeer(bool kcp, bool echoHeartbeats = true) {
    qerpc_peer::QerpcPeer::Config cfg;
    cfg.proto = "udp";
    cfg.kcp = kcp;
    cfg.key = testsupport::RunKey();
    cfg.echoHeartbeats = echoHeartbeats;
    auto peer = std::make_unique<qerpc_peer::QerpcPeer>(cfg);
    std::string error;
    EXPECT_TRUE(peer->Start(error)) << error;
    return peer;
}

inline std::string AddrOf(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

inline std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A request datagram under the run's default key.
inline std::string DatagramRequest(uint64_t cmd, uint64_t seq, const google::protobuf::Message& m) {
    qerpc_peer::Push p;
    p.cmdId = cmd;
    p.seq = seq;
    std::string body = m.SerializeAsString();
    p.payload.assign(body.begin(), body.end());
    auto f = qerpc_peer::CmdFrame(p, testsupport::RunKey(), packets::kProtoDatagram);
    return std::string(f.begin(), f.end());
}

// The echo text of an answer datagram.
inline std::string AnswerText(const std::string& datagram, uint64_t* code = nullptr) {
    auto r = packets::UnpackUDPQERPC(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size());
    if (!r.ok()) return "<" + r.error().text() + ">";
    auto* cmd = packets::PacketAs<packets::CmdPacket>(r.value());
    if (!cmd) return "<not a command>";
    if (code) *code = cmd->Code;
    qerpctest::Resp resp;
    resp.ParseFromArray(cmd->Payload.data(), static_cast<int>(cmd->Payload.size()));
    return resp.text();
}

inline bool WaitCount(const std::atomic<int>& n, int want, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return n.load() >= want; }, timeout);
}

}  // namespace pellwin::qerpc::testing
