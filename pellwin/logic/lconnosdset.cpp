#include "logic/lconnosdset.h"

#include "baselib/common/format.h"
#include "logic/osdconvert.h"
#include "logs/qelog.h"
#include "pbjson/encode.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnOsdSet) {
    auto reply = std::make_shared<ConnOsdSet::Resp>();
    auto link = LookupRavlink(ctx, req.did());
    if (!link.ok()) return Fail(reply, kCodeNoConnection, link.error());
    auto log = logs::DefaultLog()->With("req", req.ShortDebugString());
    log->Debugf("debug: 01...");
    OsdSet::Req camReq;
    camReq.set_channel(req.channel());
    if (auto osd = converOSD(req.has_osd() ? &req.osd() : nullptr)) camReq.set_allocated_osd(osd.release());
    log->Debugf("debug: 02...");
    auto text = pbjson::ToJson(camReq);
    if (!text.ok()) return Fail(reply, kCodeEncode, Error::Format("json.Marshal(_req), %s", text.error()));
    log->Debugf("debug: 03...");
    if (Status st = uauser::OsdSet(*link.value(), text.value()); !st)
        return Fail(reply, kCodeDeviceFailed, Error::Format("conn.OsdSet(%s), %s", text.value(), st.error()));
    log->Debugf("debug: 04...");
    return Done(reply);
}

}  // namespace pellwin::logic
