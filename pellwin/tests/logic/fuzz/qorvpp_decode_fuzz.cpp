// Random pieces decoded on one session: a refused piece leaves the kept
// bytes as they were (none after clear_buffer, or when they lost the frame
// header), and an accepted one keeps at most what came.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "ConnQorvppDecode.pb.h"
#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "logic/lconnqorvppdecode.h"

using namespace pellwin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto si = std::make_shared<global::SessionInfo>();
    si->SessionID = "fuzz-pp";
    auto ctx = qorvtx::Context::Background();
    global::SetCtxValue(ctx, std::make_shared<global::CtxValue>());
    global::SetToken(ctx, si);
    // Each piece: a flag byte (bit 0: clear_buffer, the rest its length).
    size_t at = 0;
    while (at < size) {
        const uint8_t flag = data[at++];
        const size_t n = std::min(static_cast<size_t>(flag >> 1), size - at);
        Bytes before = si->Qorvpp() ? si->Qorvpp()->Kept() : Bytes{};
        if (flag & 1) before.clear();  // a fresh start drops them first
        ConnQorvppDecode::Req req;
        req.set_input_bytes(std::string(reinterpret_cast<const char*>(data + at), n));
        req.set_clear_buffer(flag & 1);
        at += n;
        auto [reply, code, err] = logic::LConnQorvppDecode(ctx, nullptr, nullptr, req);
        if (!reply || (code != 0 && code != 32) || (code != 0) != err.has_value()) std::abort();
        const Bytes after = si->Qorvpp() ? si->Qorvpp()->Kept() : Bytes{};
        const bool lostHeader = err && err->text().find("qorvpp.QorvppSplit(b), ") != std::string::npos;
        if (code != 0 && ((after != before && !(lostHeader && after.empty())) || reply->iot_cmds_size() != 0))
            std::abort();
        if (code == 0 && after.size() > before.size() + n) std::abort();
    }
    return 0;
}
