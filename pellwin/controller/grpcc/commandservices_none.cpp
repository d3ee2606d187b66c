// A build without gRPC command services: no command has one.
#include "controller/grpcc/commandservices.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/service_type.h>

namespace pellwin::controller::grpcc {

std::unique_ptr<grpc::Service> RegisterCommandService(std::string_view, grpc::ServerBuilder&) { return nullptr; }

}  // namespace pellwin::controller::grpcc
