#include "logic/lconnexeciotcmd.h"

#include "common/global/startup.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/text.h"
#include "uauser/ravlink/ravlink_iot.h"

namespace pellwin::logic {

Result<ExecIOTCMD::Resp> ReadIOTAnswer(const std::string& did, const std::string& text) {
    ExecIOTCMD::Resp resp;
    if (Status st = pbjson::FromJson(text, resp); !st)
        return Error::Format("did: %s, json.Unmarshal([]byte(lval), ExecIOTCMD.Resp), %s", did, st.error());
    return resp;
}

PELLWIN_LOGIC_FUNCTION(ConnExecIOTCMD) {
    auto reply = std::make_shared<ConnExecIOTCMD::Resp>();
    // The camera's handler reads the command's first entry: none is sent.
    if (!req.has_iot_cmds()) return Fail(reply, kCodeParam, Error("req.IotCmds 不能为空"));
    auto link = LookupRavlink(ctx, req.did());
    if (!link.ok()) return Fail(reply, kCodeNoConnection, link.error());
    // The time task of the request is not the camera's business.
    ExecIOTCMD::Req camReq;
    *camReq.mutable_iot_cmds() = req.iot_cmds();
    auto text = pbjson::ToJson(camReq);
    if (!text.ok()) return Fail(reply, kCodeLocalCodec, Error::Format("json.Marshal(req.IotCmds), %s", text.error()));
    auto answer = uauser::ExecIOTCMD(*link.value(), global::FactoryLocalDevs(), text.value());
    if (!answer.ok())
        return Fail(reply, kCodeDeviceFailed,
                    Error::Format("conn.ExecIOTCMD(%v), %s", pbjson::String(req.iot_cmds()), answer.error()));
    auto camResp = ReadIOTAnswer(req.did(), answer.value());
    if (!camResp.ok()) return Fail(reply, kCodeLocalCodec, camResp.error());
    if (!camResp.value().has_iot_cmds())
        return Fail(reply, kCodeDeviceFailed, Error("ExecIOTCMD, answer without iot_cmds"));
    // The reply's time task stays absent: the camera answers none.
    *reply->mutable_iot_cmds() = camResp.value().iot_cmds();
    return Done(reply);
}

}  // namespace pellwin::logic
