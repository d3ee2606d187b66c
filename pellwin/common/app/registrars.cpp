#include "common/app/registrars.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/service_type.h>

#include <memory>
#include <mutex>

#include "controller/apicontroller.h"
#include "controller/commandtable.h"
#include "controller/grpcc/commandservices.h"
#include "controller/httpc/checkiframe.h"
#include "controller/httpc/cloudfiledown.h"
#include "controller/httpc/commandroutes.h"
#include "controller/httpc/factorypage.h"
#include "controller/httpc/mjpeg.h"
#include "controller/httpc/mjpegquery.h"
#include "controller/httpc/websocket.h"
#include "logs/qelog.h"

namespace pellwin::app {

namespace {

// The controller of a special route; empty while this build has none.
httpserver::ControllerFactory specialController(std::string_view pattern) {
    if (pattern == "/ws/pellora") return controller::httpc::WebsocketControllerFactory();
    if (pattern == "/v3/useragent/cloudfiledown")
        return httpserver::Make<controller::httpc::HandleCloudFileDownController>();
    if (pattern == "/v3/factory/index") return httpserver::Make<controller::httpc::FactoryController>();
    if (pattern == "/v3/useragent/mjpeg/:uuid") return httpserver::Make<controller::httpc::HandleMjpegController>();
    if (pattern == "/v3/useragent/chekiframe") return httpserver::Make<controller::httpc::CheckIFrameController>();
    return {};
}

std::mutex servicesMu;
// Every gRPC server of the process holds raw pointers to these.
std::vector<std::unique_ptr<grpc::Service>>& grpcServices() {
    static auto* held = new std::vector<std::unique_ptr<grpc::Service>>();
    return *held;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return "[" + out + "]";
}

}  // namespace

const OwnCredentialRoute kOwnCredentialRoutes[1] = {
    {"/v3/useragent/mjpeg/:uuid", "GET", controller::httpc::CheckSignedMjpegLink},
};

httpserver::OwnCredential OwnCredentialOf(std::string_view pattern) {
    for (const auto& row : kOwnCredentialRoutes)
        if (pattern == row.pattern) return {row.method, row.check};
    return {};
}

void regService(qerpc::Service& registry) { controller::RegisterControllers(registry); }

void regHTTP(httpserver::Server& server) {
    for (const auto& row : controller::CommandTable) {
        auto make = controller::httpc::CommandControllerOf(row.name);
        if (!make) continue;
        server.Routes().Add(controller::HttpRoute(row.name), std::move(make), std::string(row.name) + "Controller");
    }
}

void regHTTPApi(httpserver::Server& server) {
    for (const auto& route : kSpecialRoutes) {
        auto make = specialController(route.pattern);
        if (make) server.Routes().Add(route.pattern, std::move(make), route.controller, OwnCredentialOf(route.pattern));
    }
    regHTTP(server);
}

void regGrpc(grpc::ServerBuilder& builder) {
    std::lock_guard<std::mutex> l(servicesMu);
    for (const auto& row : controller::CommandTable) {
        auto service = controller::grpcc::RegisterCommandService(row.name, builder);
        if (service) grpcServices().push_back(std::move(service));
    }
}

MissingOnFaces FindMissingOnFaces() {
    MissingOnFaces out;
    // A builder that never builds: only asks each command whether it has a
    // service; the services are dropped after it.
    std::vector<std::unique_ptr<grpc::Service>> probed;
    grpc::ServerBuilder probe;
    for (const auto& row : controller::CommandTable) {
        if (!controller::httpc::CommandControllerOf(row.name)) out.http.emplace_back(row.name);
        auto service = controller::grpcc::RegisterCommandService(row.name, probe);
        if (service) probed.push_back(std::move(service));
        else out.grpc.emplace_back(row.name);
    }
    return out;
}

void WarnMissingOnFaces() {
    const auto missing = FindMissingOnFaces();
    if (missing.http.empty() && missing.grpc.empty()) return;
    logs::DefaultLog()->Warnf("regApi, commands without a front end in this build, http(%d): %s, grpc(%d): %s.",
                              static_cast<int64_t>(missing.http.size()), joined(missing.http),
                              static_cast<int64_t>(missing.grpc.size()), joined(missing.grpc));
}

}  // namespace pellwin::app
