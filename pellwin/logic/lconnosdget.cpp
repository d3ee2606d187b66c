#include "logic/lconnosdget.h"

#include "baselib/common/format.h"
#include "logic/osdconvert.h"
#include "logs/qelog.h"
#include "pbjson/decode.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnOsdGet) {
    auto reply = std::make_shared<ConnOsdGet::Resp>();
    auto link = LookupRavlink(ctx, req.did());
    if (!link.ok()) return Fail(reply, kCodeNoConnection, link.error());
    auto ans = uauser::OsdGet(*link.value(), req.channel());
    if (!ans.ok())
        return Fail(reply, kCodeDeviceFailed, Error::Format("conn.OsdGet(%v), %s", req.channel(), ans.error()));
    OsdGet::Resp resp;
    if (!pbjson::FromJson(ans.value(), resp).ok())
        return Fail(reply, kCodeBadJson, Error::Format("json.Unmarshal([%s], osd)", ans.value()));
    auto log = logs::DefaultLog();
    log->With("_resp", resp.ShortDebugString())
        ->Debugf("conn.OsdGet(req.Channel), did: %s, ansJson: [%s].", req.did(), ans.value());
    if (auto osd = converOSDConn(resp.has_osd() ? &resp.osd() : nullptr)) reply->set_allocated_osd(osd.release());
    log->With("resp", reply->ShortDebugString())->Debugf("converOSDConn OK, did: %s.", req.did());
    return Done(reply);
}

}  // namespace pellwin::logic
