// The gRPC listeners of the runner: services added by the registrar, then
// built and serving on the address.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "baselib/common/result.h"

namespace grpc {
class Server;
class ServerBuilder;
}  // namespace grpc

namespace pellwin::rpcmultiserv {

using GrpcRegistrar = std::function<void(grpc::ServerBuilder&)>;

// Plain gRPC on host:port; "net.Listen, %s" when the address cannot be bound.
Result<std::unique_ptr<grpc::Server>> GrpcServ(const std::string& addr, const GrpcRegistrar& reg);
// The same with the server certificate and key of the two PEM files; a file
// that cannot be read is the error.
Result<std::unique_ptr<grpc::Server>> GrpcTLSServ(const std::string& addr, const std::string& certFile,
                                                  const std::string& keyFile, const GrpcRegistrar& reg);

}  // namespace pellwin::rpcmultiserv
