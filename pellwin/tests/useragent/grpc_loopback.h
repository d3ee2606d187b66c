// A gRPC server on 127.0.0.1 (port 0, read back) with the services a test
// registers, and a channel to it; both with the agent's message limits.
#pragma once

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qerpc/grpclimits.h"

namespace pellwin::useragent {

struct GrpcLoopback : ::testing::Test {
    std::vector<std::unique_ptr<grpc::Service>> services;  // outlive the server
    std::unique_ptr<grpc::Server> server;
    std::shared_ptr<grpc::Channel> channel;
    int port = 0;

    // `add` registers the test's services on the builder, into `services`.
    void Serve(const std::function<void(grpc::ServerBuilder&)>& add) {
        grpc::ServerBuilder b;
        b.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        qerpc::SetMessageLimits(b);
        add(b);
        server = b.BuildAndStart();
        ASSERT_TRUE(server);
        ASSERT_GT(port, 0);
        channel = qerpc::NewLimitedChannel(Target(), grpc::InsecureChannelCredentials());
    }
    std::string Target() const { return "127.0.0.1:" + std::to_string(port); }
    void TearDown() override {
        if (server) server->Shutdown();
    }
};

}  // namespace pellwin::useragent
