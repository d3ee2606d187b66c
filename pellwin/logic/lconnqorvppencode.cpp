#include "logic/lconnqorvppencode.h"

#include "baselib/common/format.h"
#include "qorvpp/qorvpp.h"
#include "uauser/userqorvpp.h"

namespace pellwin::logic {

// Encoding shares nothing with the session's decoder: a converter of its
// own for the one frame.
PELLWIN_LOGIC_FUNCTION(ConnQorvppEncode) {
    auto reply = std::make_shared<ConnQorvppEncode::Resp>();
    uauser::Uqorvpp frame;
    frame.CmdType = qorvpp::kCmdTypeIotpb;
    // No command, no payload: the frame is the 8 bytes of header, length,
    // sequence, type and CRC, not an empty command's compact form.
    if (req.has_iot_cmds()) frame.QeiotCmd = std::make_shared<::common::QeiotCmd>(req.iot_cmds());
    auto out = uauser::UserQorvpp().GoEncode(frame);
    if (!out.ok()) return Fail(reply, kCodeEncode, Error::Format("qorvpp.GoEncode(lreq), %s", out.error()));
    reply->set_output_bytes(std::string(out.value().begin(), out.value().end()));
    return Done(reply);
}

}  // namespace pellwin::logic
