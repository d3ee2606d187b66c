#include "logic/lconnexeciotcmd.h"

#include "ExecIOTCMD.pb.h"
#include "logic/localdevices.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/text.h"
#include "uauser/ravlink/ravlink_iot.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnExecIOTCMD) {
    auto reply = std::make_shared<ConnExecIOTCMD::Resp>();
    auto link = LookupRavlink(ctx, req.did());
    if (!link.ok()) return Fail(reply, kCodeNoConnection, link.error());
    // The time task of the request is not the camera's business.
    ExecIOTCMD::Req camReq;
    if (req.has_iot_cmds()) *camReq.mutable_iot_cmds() = req.iot_cmds();
    auto text = pbjson::ToJson(camReq);
    if (!text.ok()) return Fail(reply, kCodeLocalCodec, Error::Format("json.Marshal(req.IotCmds), %s", text.error()));
    auto answer = uauser::ExecIOTCMD(*link.value(), LocalDevices(), text.value());
    if (!answer.ok())
        return Fail(reply, kCodeDeviceFailed,
                    Error::Format("conn.ExecIOTCMD(%v), %s", pbjson::String(req.iot_cmds()), answer.error()));
    ExecIOTCMD::Resp camResp;
    if (Status st = pbjson::FromJson(answer.value(), camResp); !st)
        return Fail(reply, kCodeLocalCodec,
                    Error::Format("did: %s, json.Unmarshal([]byte(lval), ExecIOTCMD.Resp), %s", req.did(), st.error()));
    if (camResp.has_iot_cmds()) *reply->mutable_iot_cmds() = camResp.iot_cmds();
    return Done(reply);
}

}  // namespace pellwin::logic
