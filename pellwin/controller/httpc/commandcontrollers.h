// The controller type of every API command, "<Name>Controller", each one
// line over the unit list; the command's row and logic are the command
// table's and the logic wiring's.
#pragma once

#include <string_view>

#include "controller/commandtable.h"
#include "controller/httpc/commandcontroller.h"
#include "controller/logicwiring.h"
#include "ravlink/useragent/api_unit_headers.h"

namespace pellwin::controller::httpc {

#define PELLWIN_HTTP_UNIT(Cmd)                                                         \
    struct Cmd##Unit {                                                                 \
        using Req = ::Cmd::Req;                                                        \
        using Resp = ::Cmd::Resp;                                                      \
        static const CommandRow& Row() { return *FindCommandRow(#Cmd); }               \
        static LogicFn<Req, Resp> Logic() { return LogicOf<Req, Resp>(); }             \
    };
PELLWIN_API_UNITS(PELLWIN_HTTP_UNIT)
#undef PELLWIN_HTTP_UNIT

#define PELLWIN_HTTP_CONTROLLER(Cmd) using Cmd##Controller = CommandController<Cmd##Unit>;
PELLWIN_API_UNITS(PELLWIN_HTTP_CONTROLLER)
#undef PELLWIN_HTTP_CONTROLLER

}  // namespace pellwin::controller::httpc
