// The registrars that put the API's 104 commands on the three front ends,
// in the command table's order, plus the HTTP routes that are no commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "httpserver/server.h"
#include "qerpc/service.h"

namespace grpc {
class ServerBuilder;
}  // namespace grpc

namespace pellwin::app {

// The HTTP routes that are no commands, registered first, in this order.
struct SpecialRoute {
    const char* pattern;
    const char* controller;
};
inline constexpr SpecialRoute kSpecialRoutes[] = {
    {"/v3/useragent/cloudfiledown", "HandleCloudFileDownController"},
    {"/v3/useragent/mjpeg/:uuid", "HandleMjpegController"},
    {"/v3/useragent/chekiframe", "CheckIFrameController"},
    {"/v3/factory/index", "FactoryController"},
    {"/ws/pellora", "HandleWebsocketController"},
};

// The routes opened by a credential of their own instead of the per-launch
// token: only those whose credential is checked in full, before any work,
// by the check named here (see httpserver/owncredential.h). Every other
// route needs the token first.
struct OwnCredentialRoute {
    const char* pattern;
    const char* method;
    httpserver::CredentialRefusalFn check;
};
extern const OwnCredentialRoute kOwnCredentialRoutes[1];
// The row of a pattern; an empty credential when it has none.
httpserver::OwnCredential OwnCredentialOf(std::string_view pattern);

// Every command's descriptor with its controller value.
void regService(qerpc::Service& registry);
// The command routes "/v3/useragent/<name in lower case>" that have a
// controller in this build.
void regHTTP(httpserver::Server& server);
// The special routes that exist in this build, then regHTTP.
void regHTTPApi(httpserver::Server& server);
// The command services "<Name>.QERpc" that exist in this build; they live as
// long as the process.
void regGrpc(grpc::ServerBuilder& builder);

// The commands a front end has nothing for in this build, in table order.
struct MissingOnFaces {
    std::vector<std::string> http, grpc;
};
MissingOnFaces FindMissingOnFaces();
// One Warn naming them, when any is missing.
void WarnMissingOnFaces();

}  // namespace pellwin::app
