#include "controller/grpcc/commandservices.h"

#include <array>
#include <utility>

#include "controller/grpcc/grpchandlers.h"

namespace pellwin::controller::grpcc {

namespace {

// One shared value per handler type, for every server of the process.
template <typename Handler>
Handler& Instance() {
    static Handler h;
    return h;
}

using Registrar = std::unique_ptr<grpc::Service> (*)(grpc::ServerBuilder&);

struct ServiceRow {
    std::string_view name;
    Registrar reg;
};

#define PELLWIN_GRPCC_ROW(Cmd) \
    ServiceRow{#Cmd, [](grpc::ServerBuilder& b) { return ::Cmd::RegisterQERpcServer(b, Instance<Cmd##er>()); }},
constexpr ServiceRow kServices[] = {PELLWIN_API_UNITS(PELLWIN_GRPCC_ROW)};
#undef PELLWIN_GRPCC_ROW

}  // namespace

std::unique_ptr<grpc::Service> RegisterCommandService(std::string_view name, grpc::ServerBuilder& builder) {
    for (const auto& row : kServices)
        if (row.name == name) return row.reg(builder);
    return nullptr;
}

}  // namespace pellwin::controller::grpcc
