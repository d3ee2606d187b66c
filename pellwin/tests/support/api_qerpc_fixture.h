// What the qerpc tests of the API units share: a controller that counts
// what the handlers hand over, its answer, and a qerpc TCP
// server on 127.0.0.1 (port 0) with its error callback.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baselib/common/clock.h"
#include "qerpc/binding.h"
#include "qerpc/rpctcpserver.h"
#include "qerpc/tcpcliconn.h"
#include "testsupport/wait.h"

namespace pellwin::useragent {

using ostrel::testsupport::waitUntil;

// Counts what the handlers hand over; ReqHandle answers unless told not to.
template <typename Req, typename Resp>
struct Controller : qerpc::Rpcer<Req, Resp> {
    std::atomic<int> reqs{0}, resps{0}, destructs{0};
    std::atomic<int64_t> lastElapsed{-1}, lastStart{-1};
    std::atomic<uint64_t> lastCode{0};
    std::function<Status(const qerpc::RPCConnPtr&, packets::CmdPacket&, Req&)> onReq;
    std::mutex mu;
    Req lastReq;
    Resp lastResp;

    void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, int64_t start) override {
        lastStart.store(start);
        lastElapsed.store(common::GetTimeMs() - start);
        destructs.fetch_add(1);
    }
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, Req& req) override {
        {
            std::lock_guard<std::mutex> l(mu);
            lastReq = req;
        }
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

// The controller's answer: the response written back on the connection.
template <typename Resp>
Status Answer(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, const Resp& resp) {
    auto w = qerpc::WriteResp(*conn, pkt, &resp);
    if (!w.ok()) return w.error();
    return Ok();
}

// A qerpc TCP server whose registry `svc` takes the tests' controllers; the
// clients decode answers through `clientSvc`. A unit has one descriptor for
// the process, whose handler slot the last registration fills: register on
// clientSvc first.
struct ApiTcpServer : ::testing::Test {
    qerpc::ServicePtr svc = std::make_shared<qerpc::Service>();
    qerpc::ServicePtr clientSvc = std::make_shared<qerpc::Service>();
    std::unique_ptr<qerpc::RPCTCPServer> server;
    std::thread serving;
    std::mutex mu;
    std::condition_variable cv;
    struct Failure {
        uint64_t code;
        std::string name, err;
    };
    std::vector<Failure> failures;

    void SetUp() override {
        auto s = qerpc::NewRPCTCPServer("tcp://127.0.0.1:0", {});
        ASSERT_TRUE(s.ok()) << s.error().text();
        server = std::move(s.value());
        server->Service = svc;
        server->RPCErrorCB = [this](uint64_t code, const std::string& name, const std::optional<Error>& err,
                                    const qerpc::MessagePtr&, uint8_t) {
            std::lock_guard<std::mutex> l(mu);
            failures.push_back({code, name, err ? err->text() : ""});
            cv.notify_all();
        };
        serving = std::thread([this] { (void)server->Serve(); });
    }
    void TearDown() override {
        if (!server) return;
        server->Stop();
        serving.join();
    }
    qerpc::RPCCliConnPtr Client() {
        auto c = qerpc::Dail("tcp://" + server->Addr(), {}, clientSvc, std::chrono::seconds(10), nullptr);
        EXPECT_TRUE(c.ok()) << c.error().text();
        return c.ok() ? qerpc::RPCCliConnPtr(c.value()) : nullptr;
    }
    bool WaitFailure(size_t n) {
        std::unique_lock<std::mutex> l(mu);
        return cv.wait_for(l, std::chrono::seconds(30), [&] { return failures.size() >= n; });
    }
};

}  // namespace pellwin::useragent
