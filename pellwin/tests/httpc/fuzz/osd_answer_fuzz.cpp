// Random JSON text as the camera's display settings answer, down the path
// the OSD read takes: the camera's record from the text, the API record from
// that, and the reply's JSON. Each input ends in a reply or a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "logic/osdconvert.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    OsdGet::Resp cam;
    if (!pbjson::FromJson(text, cam).ok()) return 0;
    ConnOsdGet::Resp reply;
    if (auto osd = logic::converOSDConn(cam.has_osd() ? &cam.osd() : nullptr)) reply.set_allocated_osd(osd.release());
    auto json = pbjson::ToJson(reply);
    // Every record the codec read writes again.
    if (!json.ok()) std::abort();
    ConnOsdGet::Resp back;
    if (!pbjson::FromJson(json.value(), back).ok()) std::abort();
    return 0;
}
