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
#include "controller/httpc/mjpegquery.h"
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

// The token's exemption: the signed MJPEG link alone, for GET alone, checked
// by the link's signature; every other registered route needs the token.
TEST(Registrars, OnlyTheSignedMjpegLinkIsOpenedWithoutTheToken) {
    ASSERT_EQ(std::size(kOwnCredentialRoutes), 1u);
    EXPECT_STREQ(kOwnCredentialRoutes[0].pattern, "/v3/useragent/mjpeg/:uuid");
    EXPECT_STREQ(kOwnCredentialRoutes[0].method, "GET");
    EXPECT_EQ(kOwnCredentialRoutes[0].check, &controller::httpc::CheckSignedMjpegLink);

    httpserver::Server server{httpserver::Settings{}};
    regHTTPApi(server);
    auto request = [](const std::string& method, const std::string& path) {
        httpserver::Request r;
        r.Method = method;
        r.Path = path;
        r.Target = path;
        return r;
    };
    std::vector<std::string> paths;
    for (const auto& row : controller::CommandTable) paths.push_back(controller::HttpRoute(row.name));
    for (const auto& route : kSpecialRoutes)
        if (std::string(route.pattern) != "/v3/useragent/mjpeg/:uuid") paths.push_back(route.pattern);
    for (const auto& path : paths)
        for (const char* method : {"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS"}) {
            SCOPED_TRACE(std::string(method) + " " + path);
            EXPECT_EQ(server.OwnCredentialOf(request(method, path)), nullptr);
        }
    const auto* own = server.OwnCredentialOf(request("GET", "/v3/useragent/mjpeg/any-uuid"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->method, "GET");
    for (const char* method : {"POST", "PUT", "DELETE", "HEAD", "OPTIONS"})
        EXPECT_EQ(server.OwnCredentialOf(request(method, "/v3/useragent/mjpeg/any-uuid")), nullptr) << method;
    // A POST that asks to be dispatched as another method stays a POST of the token.
    auto asPut = request("POST", "/v3/useragent/mjpeg/u");
    asPut.RawQuery = "_method=PUT";
    EXPECT_EQ(server.OwnCredentialOf(asPut), nullptr);
    EXPECT_EQ(server.OwnCredentialOf(request("GET", "/v3/useragent/mjpeg/u/more")), nullptr);
    EXPECT_EQ(server.OwnCredentialOf(request("GET", "/v3/useragent/mjpeg")), nullptr);
    // A static folder over the same path is served before the route, so it
    // takes no exemption from it.
    httpserver::Server shadowed{httpserver::Settings{}};
    shadowed.SetStaticPath("/v3/useragent/mjpeg", "/nonexistent");
    regHTTPApi(shadowed);
    EXPECT_EQ(shadowed.OwnCredentialOf(request("GET", "/v3/useragent/mjpeg/u")), nullptr);
    // The check is the link's: with no query it refuses with the view's code.
    const auto refused = own->check(request("GET", "/v3/useragent/mjpeg/u"));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 200);
    EXPECT_EQ(refused->result, 102u);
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
