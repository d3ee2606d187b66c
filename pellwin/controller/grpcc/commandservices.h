// The gRPC column of the command table: which service serves a command.
#pragma once

#include <memory>
#include <string_view>

namespace grpc {
class Service;
class ServerBuilder;
}  // namespace grpc

namespace pellwin::controller::grpcc {

// Registers the command's gRPC service ("<Name>.QERpc") on the builder; null when the command has none in this build. The returned object must outlive the server.
std::unique_ptr<grpc::Service> RegisterCommandService(std::string_view name, grpc::ServerBuilder& builder);

}  // namespace pellwin::controller::grpcc
