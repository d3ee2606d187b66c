// The 104 handler types of the gRPC face, each named by its command and
// "er", made from the one template over the unit list.
#pragma once

#include <string_view>

#include "controller/grpcc/grpchandler.h"
#include "ravlink/useragent/api_unit_grpc_headers.h"

namespace pellwin::controller::grpcc {

#define PELLWIN_GRPCC_HANDLER(Cmd)                                              \
    struct Cmd##Unit {                                                          \
        using Req = ::Cmd::Req;                                                 \
        using Resp = ::Cmd::Resp;                                               \
        using Controller = ::pellwin::controller::Cmd##er;                      \
    };                                                                          \
    class Cmd##er final : public GrpcHandler<Cmd##Unit> {};
PELLWIN_API_UNITS(PELLWIN_GRPCC_HANDLER)
#undef PELLWIN_GRPCC_HANDLER

}  // namespace pellwin::controller::grpcc
