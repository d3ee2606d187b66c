// The agent's live server on free ports of 127.0.0.1 (plain HTTP-FLV, no
// dummy audio), serving on its own thread until destroyed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qorvrtsp/qorvlivesrv/server.h"

namespace pellwin::testsupport {

struct LiveServer {
    std::shared_ptr<qorvlivesrv::Server> srv;
    std::thread runner;
    bool up = false;

    explicit LiveServer(const std::vector<qorvlivesrv::LiveOption>& options = {}) : LiveServer(plain(), options) {}
    // With the configuration given (HTTPS-FLV with a certificate, say).
    LiveServer(const qorvlivesrv::ServerConfig& c, const std::vector<qorvlivesrv::LiveOption>& options) {
        auto made = qorvlivesrv::Server::NewServer(options, c);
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
    LiveServer(const LiveServer&) = delete;
    static qorvlivesrv::ServerConfig plain() {
        auto c = qorvlivesrv::StartupConfig(0, 0, 0);
        c.HttpsFlvEnable = false;
        c.DummyAudioEnable = false;
        return c;
    }
    LiveServer& operator=(const LiveServer&) = delete;

    std::string rtmpUrl(const std::string& stream) const {
        return "rtmp://127.0.0.1:" + std::to_string(srv->baseServer->RtmpPort()) + "/live/" + stream;
    }
    // FFmpeg's command line publishing an FLV file at real speed to a stream.
    std::vector<std::string> publishArgs(const std::string& file, const std::string& stream) const {
        return {"/usr/bin/ffmpeg", "-v", "error", "-re", "-i", file, "-c", "copy", "-f", "flv", rtmpUrl(stream)};
    }
    std::string flvUrl(const std::string& stream) const {
        return "http://127.0.0.1:" + std::to_string(srv->baseServer->HttpFlvPort()) + "/live/" + stream + ".flv";
    }
};

}  // namespace pellwin::testsupport
