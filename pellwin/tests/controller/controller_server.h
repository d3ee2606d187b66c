// The agent's controllers registered on a qerpc TCP server on 127.0.0.1
// with one client connected and the default logger captured.
#pragma once

#include "controller/apicontroller.h"
#include "support/api_qerpc_fixture.h"
#include "support/log_capture.h"

namespace pellwin::controller {

struct ControllerServer : useragent::ApiTcpServer {
    testsupport::LogCapture logs;
    qerpc::RPCCliConnPtr client;

    void SetUp() override {
        RegisterControllers(*clientSvc);
        RegisterControllers(*svc);
        ApiTcpServer::SetUp();
        client = Client();
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override {
        if (client) (void)client->Close();
        ApiTcpServer::TearDown();
    }
};

}  // namespace pellwin::controller
