// The registrars: every command on qerpc under its id with its controller,
// the HTTP and gRPC faces with what this build has for them, and the one
// warning naming what is missing.
#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/service_type.h>
#include <gtest/gtest.h>

#include "common/app/registrars.h"
#include "controller/commandtable.h"
#include "controller/grpcc/commandservices.h"
#include "controller/httpc/commandroutes.h"
#include "support/log_capture.h"

namespace pellwin::app {
namespace {

TEST(Registrars, TheQerpcRegistryHoldsEveryCommandInIdOrder) {
    qerpc::Service registry;
    regService(registry);
    ASSERT_EQ(controller::CommandTable.size(), 104u);
    uint64_t previous = 0;
    for (const auto& row : controller::CommandTable) {
        EXPECT_GT(row.id, previous) << "table order is id order";
        previous = row.id;
        auto* d = registry.GetService(row.id);
        ASSERT_NE(d, nullptr) << row.name;
        EXPECT_EQ(d->CmdID, row.id);
        EXPECT_EQ(d->CmdName, row.name);
        EXPECT_TRUE(d->Hanlder.Load().has_value()) << row.name;
        EXPECT_TRUE(d->ReqHandler && d->RespHandler) << row.name;
    }
    EXPECT_EQ(registry.GetService(controller::CommandTable.front().id - 1), nullptr);
}

TEST(Registrars, CommandRoutesAreTheLowerCaseNamesWhereAControllerExists) {
    httpserver::Server server{httpserver::Settings{}};
    regHTTPApi(server);
    size_t commands = 0;
    for (const auto& row : controller::CommandTable) {
        const bool has = static_cast<bool>(controller::httpc::CommandControllerOf(row.name));
        httpserver::Router::Match m;
        EXPECT_EQ(server.Routes().Find(controller::HttpRoute(row.name), m), has) << row.name;
        if (has) {
            ++commands;
            EXPECT_EQ(m.name, std::string(row.name) + "Controller");
        }
    }
    size_t specials = 0;
    for (const auto& route : kSpecialRoutes) {
        httpserver::Router::Match m;
        if (server.Routes().Find(route.pattern, m)) {
            ++specials;
            EXPECT_EQ(m.name, route.controller);
        }
    }
    EXPECT_EQ(server.Routes().Size(), commands + specials) << "nothing else is registered";
    EXPECT_EQ(controller::HttpRoute("ConnQorvppEncode"), "/v3/useragent/connqorvppencode");
    EXPECT_EQ(controller::HttpRoute("UADiscovery"), "/v3/useragent/uadiscovery");
    httpserver::Router::Match mjpeg, iframe;
    ASSERT_TRUE(server.Routes().Find("/v3/useragent/mjpeg/abc", mjpeg));
    EXPECT_EQ(mjpeg.name, "HandleMjpegController");
    EXPECT_EQ(mjpeg.params["uuid"], "abc");
    ASSERT_TRUE(server.Routes().Find("/v3/useragent/chekiframe", iframe));
    EXPECT_EQ(iframe.name, "CheckIFrameController");
}

TEST(Registrars, GrpcServicesOnAServerThatServes) {
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    regGrpc(builder);
    auto server = builder.BuildAndStart();
    ASSERT_NE(server, nullptr);
    EXPECT_GT(port, 0);
    server->Shutdown();
}

TEST(Registrars, OneWarningNamesTheCommandsAFaceLacks) {
    const auto missing = FindMissingOnFaces();
    size_t http = 0, grpcCount = 0;
    for (const auto& row : controller::CommandTable) {
        if (!controller::httpc::CommandControllerOf(row.name)) ++http;
        grpc::ServerBuilder probe;
        if (!controller::grpcc::RegisterCommandService(row.name, probe)) ++grpcCount;
    }
    EXPECT_EQ(missing.http.size(), http);
    EXPECT_EQ(missing.grpc.size(), grpcCount);
    testsupport::LogCapture logs;
    WarnMissingOnFaces();
    const int warned = logs.Count("regApi, commands without a front end in this build", "warn");
    EXPECT_EQ(warned, http + grpcCount > 0 ? 1 : 0);
    if (!missing.http.empty()) {
        EXPECT_TRUE(logs.Has("http(" + std::to_string(http) + "): [" + missing.http.front()));
    }
}

}  // namespace
}  // namespace pellwin::app
