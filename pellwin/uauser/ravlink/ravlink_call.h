// The one way every camera command wrapper of a connection goes: the
// connection check, the call on a context of its own under the
// connection's time-out, the failure texts the callers compare, and the
// log lines. A wrapper is its command line plus the mapping of its values.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "baselib/common/clock.h"
#include "baselib/common/context.h"
#include "baselib/common/result.h"
#include "qerpc/binding.h"
#include "uauser/ravlink/ravlink.h"

namespace pellwin::uauser::ravcall {

// A command as a wrapper sends it: the name its texts carry (not always
// the camera command's own), its id, and whether the answer is logged.
template <typename Req, typename Resp>
struct Command {
    const char* name;
    uint64_t id;
    bool read;
};

// The command line of a camera command package, under its own name or
// another one.
#define RAVLINK_COMMAND(Unit, read) ::pellwin::uauser::ravcall::Command<Unit::Req, Unit::Resp>{Unit::kCmdName, Unit::kCmdID, read}
#define RAVLINK_COMMAND_AS(Unit, name, read) ::pellwin::uauser::ravcall::Command<Unit::Req, Unit::Resp>{name, Unit::kCmdID, read}

template <typename Resp>
struct Answer {
    std::shared_ptr<Resp> resp;
    int64_t rttMs = 0;
};

// The failure line "<name>, did: %s, %s." and the error itself.
Error Failed(const Ravlink& link, const char* name, const Error& e);
// The success line at Debug with the request (and the answer) as fields.
void Succeeded(const Ravlink& link, const char* name, int64_t rttMs, const google::protobuf::Message& req,
               const google::protobuf::Message* resp);
// The connection's own call context.
ContextPtr CallContext(const qerpc::RPCCliConnPtr& conn);

// The exchange without the success line, for wrappers that write their own.
template <typename Req, typename Resp>
Result<Answer<Resp>> Exchange(Ravlink& link, const Command<Req, Resp>& cmd, const Req& req) {
    if (Status st = link.Usable(); !st) return Failed(link, cmd.name, st.error());
    auto conn = link.GetConn();
    if (!conn) return Failed(link, cmd.name, Error("conn is nil"));
    const int64_t start = common::GetTimeMs();
    auto r = qerpc::Module<Req, Resp>::Call(*conn, cmd.id, CallContext(conn), req);
    if (!r.ok()) return Failed(link, cmd.name, Error::Format("%s.QECall(), %s", cmd.name, r.error()));
    if (r.value().packet->Code != 0)
        return Failed(link, cmd.name, Error::Format("%s, Code: %d", cmd.name, r.value().packet->Code));
    return Answer<Resp>{r.value().resp, common::GetTimeMs() - start};
}

template <typename Req, typename Resp>
Result<std::shared_ptr<Resp>> Call(Ravlink& link, const Command<Req, Resp>& cmd, const Req& req) {
    auto a = Exchange(link, cmd, req);
    if (!a.ok()) return a.error();
    Succeeded(link, cmd.name, a.value().rttMs, req, cmd.read ? a.value().resp.get() : nullptr);
    return a.value().resp;
}

}  // namespace pellwin::uauser::ravcall
