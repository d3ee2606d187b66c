// The one shape of a command sent through a camera command's generated
// client: look the connection up, make the checks, build the command's
// request from the API request, call it on a context of its own under the
// connection's time-out, and copy the answer into the reply.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "logic/copyfields.h"
#include "logic/logic.h"
#include "uauser/ravlink/ravlink_call.h"

namespace pellwin::logic {

// A refused request value: its result code and text; nothing is sent.
struct Refusal {
    uint64_t code;
    Error error;
};
using Check = std::optional<Refusal>;

// make(conn) gives the command's generated client (New<Cmd>Client).
template <typename CamReq, typename CamResp, typename MakeClient>
Result<std::shared_ptr<CamResp>> CameraCall(uauser::Ravlink& link, const char* name, MakeClient&& make,
                                            const CamReq& req) {
    // Sent on the transport as it stands, with no test of the link first: a
    // closed link fails the call with the transport's own reason.
    auto conn = link.GetConn();
    if (!conn) return Error("conn is nil");
    auto r = make(conn).QECall(uauser::ravcall::CallContext(conn), req);
    if (!r.ok()) return Error::Format("%s.QECall(), %s", name, r.error());
    if (r.value().packet->Code != 0) return Error::Format("%s, Code: %d", name, r.value().packet->Code);
    return r.value().resp;
}

// The whole row: the request's fields go to the command's fields of the
// same names, the answer's to the reply's.
template <typename Resp, typename CamReq, typename CamResp, typename ApiReq, typename MakeClient, typename Checks>
LogicResult<Resp> CameraRow(const qorvtx::ContextPtr& ctx, const ApiReq& apiReq, const char* name, MakeClient&& make,
                            Checks&& checks) {
    auto reply = std::make_shared<Resp>();
    auto link = LookupRavlink(ctx, apiReq.did());
    if (!link.ok()) return Fail(reply, kCodeNoConnection, link.error());
    if (Check refused = checks(); refused) return Fail(reply, refused->code, refused->error);
    CamReq req;
    CopyFields(apiReq, req);
    auto answer = CameraCall<CamReq, CamResp>(*link.value(), name, make, req);
    if (!answer.ok()) return Fail(reply, kCodeDeviceFailed, answer.error());
    CopyFields(*answer.value(), *reply);
    return Done(reply);
}

inline Check NoChecks() { return std::nullopt; }

}  // namespace pellwin::logic

// One row of the table of camera-client commands, by the API command and the
// camera command's names.
#define PELLWIN_CAMERA_ROW(Api, Cam, ctx, req, checks)                                                                \
    ::pellwin::logic::CameraRow<Api::Resp, Cam::Req, Cam::Resp>(                                                      \
        ctx, req, Cam::kCmdName, [](const ::pellwin::qerpc::RPCCliConnPtr& cc) { return Cam::New##Cam##Client(cc); }, \
        checks)
