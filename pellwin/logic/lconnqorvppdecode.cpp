#include "logic/lconnqorvppdecode.h"

#include <mutex>

#include "baselib/common/format.h"
#include "common/global/valuectx.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnQorvppDecode) {
    auto reply = std::make_shared<ConnQorvppDecode::Resp>();
    auto si = global::GetToken(ctx);
    if (!si) return Fail(reply, kCodeNoSession, Error::Format("session_id: %s, not exist.", req.session_id()));
    // The kept bytes are the session's: two decodes never cut the same
    // stream at once. A fresh start drops the old bytes whatever the new
    // piece holds: that is what the client asked for.
    std::lock_guard<std::mutex> l(si->QorvppLock);
    auto conv = si->Qorvpp();
    if (!conv || req.clear_buffer()) {
        conv = std::make_shared<uauser::UserQorvpp>();
        si->SetQorvpp(conv);
    }
    const auto& in = req.input_bytes();
    auto frames = conv->GoInputByte(Bytes(in.begin(), in.end()), 0);
    if (!frames.ok()) {
        // Held bytes that do not begin with a header would fail every later
        // call: the stream starts again with the next piece.
        if (uauser::LostFrameHeader(frames.error())) si->SetQorvpp(std::make_shared<uauser::UserQorvpp>());
        return Fail(reply, kCodeBadJson, Error::Format("t.GoInputByte(req.InputBytes, 0), %s", frames.error()));
    }
    // A frame of another type has no command: its entry stays empty, so the
    // client still sees one entry per frame.
    for (const auto& f : frames.value()) {
        auto* cmd = reply->add_iot_cmds();
        if (f.QeiotCmd) *cmd = *f.QeiotCmd;
    }
    return Done(reply);
}

}  // namespace pellwin::logic
