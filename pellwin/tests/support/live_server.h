// The agent's live server on free ports of 127.0.0.1, serving until
// destroyed, for tests that play its HTTP-FLV streams.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "qorvrtsp/qorvlivesrv/server.h"

namespace pellwin::testsupport {

struct LiveServer {
    std::shared_ptr<qorvlivesrv::Server> srv;
    std::thread runner;
    bool up = false;
    LiveServer() {
        auto c = qorvlivesrv::StartupConfig(0, 0, 0);
        c.HttpsFlvEnable = false;
        c.DummyAudioEnable = false;
        auto made = qorvlivesrv::Server::NewServer({}, c);
        EXPECT_TRUE(made.ok());
        if (!made.ok()) return;
        srv = made.value();
        runner = std::thread([this] { (void)srv->Run(); });
        up = srv->baseServer->WaitRunning(std::chrono::seconds(60));
    }
    ~LiveServer() {
        if (!srv) return;
        srv->Stop();
        runner.join();
    }
    std::string flvUrl(const std::string& stream) const {
        return "http://127.0.0.1:" + std::to_string(srv->baseServer->HttpFlvPort()) + "/live/" + stream + ".flv";
    }
};

}  // namespace pellwin::testsupport
