// The one shape of a command carried out by an operation of the
// connection: look the connection up, run the operation, and either copy
// what it gave into the reply or wrap its error in the command's own text.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "logic/logic.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

// A fill for operations whose value the reply does not take.
struct NoFill {
    template <typename V, typename Resp>
    void operator()(const V&, Resp&) const {}
};

// The thumbnail record of the two thumbnail replies.
template <typename Resp>
void FillThum(const uauser::ThumInfo& v, Resp& r) {
    r.set_thum_fid(v.ThumFid);
    r.set_thum_body(std::string(v.ThumBody.begin(), v.ThumBody.end()));
}

// op(Ravlink&) gives a Status or a Result<V>; fill(V, Resp&) copies a value;
// text() names the operation and its arguments as the error text starts.
template <typename Resp, typename Op, typename Fill, typename Text>
LogicResult<Resp> RavlinkOp(const qorvtx::ContextPtr& ctx, const std::string& did, Op&& op, Fill&& fill, Text&& text,
                            uint64_t failCode = kCodeDeviceFailed) {
    auto reply = std::make_shared<Resp>();
    auto link = LookupRavlink(ctx, did);
    if (!link.ok()) return Fail(reply, kCodeNoConnection, link.error());
    auto r = op(*link.value());
    if (!r.ok()) return Fail(reply, failCode, Error::Format("%s, %s", text(), r.error()));
    if constexpr (!std::is_same_v<std::decay_t<decltype(r)>, Status>) fill(r.value(), *reply);
    return Done(reply);
}

}  // namespace pellwin::logic
