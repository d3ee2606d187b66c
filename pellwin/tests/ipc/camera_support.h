// The camera side of the camera command tests: the camera mode of the qerpc
// peer under the run's key, a client connection of the agent to it, and
// controllers that count what the handlers hand them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "baselib/common/clock.h"
#include "camera_mode.h"
#include "qerpc/binding.h"
#include "qerpc/tcpcliconn.h"
#include "qerpc/udpcliconn.h"
#include "support/run_key.h"
#include "testsupport/wait.h"

namespace pellwin::ipc::testing {

using namespace std::chrono_literals;

using ostrel::testsupport::waitUntil;

// Counts hook runs; ReqHandle may answer, fail or throw.
template <typename Req, typename Resp>
struct CountingController : qerpc::Rpcer<Req, Resp> {
    std::atomic<int> reqs{0}, resps{0}, destructs{0};
    std::atomic<int64_t> lastStart{0};
    std::atomic<uint64_t> lastCode{0};
    std::function<Status(const qerpc::RPCConnPtr&, packets::CmdPacket&, Req&)> onReq;
    std::mutex mu;
    Resp lastResp;

    void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, int64_t start) override {
        lastStart.store(start);
        destructs.fetch_add(1);
    }
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, Req& req) override {
        reqs.fetch_add(1);
        return onReq ? onReq(conn, pkt, req) : Ok();
    }
    Status RespHandle(const qerpc::RPCConnPtr&, packets::CmdPacket& pkt, Resp& resp) override {
        {
            std::lock_guard<std::mutex> l(mu);
            lastResp = resp;
        }
        lastCode.store(pkt.Code);
        resps.fetch_add(1);
        return Ok();
    }
};

inline std::unique_ptr<qerpc_peer::CameraMode> StartCamera(const std::string& proto = "tcp") {
    qerpc_peer::CameraMode::Config cfg;
    cfg.proto = proto;
    cfg.key = testsupport::RunKey();
    auto cam = std::make_unique<qerpc_peer::CameraMode>(cfg);
    std::string error;
    EXPECT_TRUE(cam->Start(error)) << error;
    return cam;
}

// A tcp camera has taken the link when this returns, so a request of the
// camera right after it goes out.
inline qerpc::RPCCliConnPtr DialCamera(qerpc_peer::CameraMode& cam, const qerpc::ServicePtr& svc,
                                       const std::string& proto = "tcp") {
    const std::string addr = "127.0.0.1:" + std::to_string(cam.Port());
    if (proto == "udp") {
        auto u = qerpc::DailUDP(addr, svc, 30, nullptr);
        EXPECT_TRUE(u.ok()) << (u.ok() ? "" : u.error().text());
        return u.value();
    }
    auto t = qerpc::DailNoReconn("tcp://" + addr, {}, svc, 30s, nullptr);
    EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().text());
    EXPECT_TRUE(cam.Peer().WaitLive(1, 30s));
    return t.value();
}

}  // namespace pellwin::ipc::testing
