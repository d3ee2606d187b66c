// Camera packets of any format, key flag and payload into a live session of
// an engine without listeners: the session drops what it cannot take and
// goes on.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "qorvrtsp/qorvlivesrv/session.h"

using namespace pellwin;
using namespace pellwin::qorvlivesrv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto engine = std::make_shared<liveengine::Engine>(liveengine::Config{}, logs::DefaultLog());
    static const uint8_t formats[] = {kFormatH264, kFormatH265, kFormatOtherVideo, kFormatJpeg, kFormatAac, 0, 200};
    auto s = NewSession(engine, "fuzz", {WithKind(kKindMjpeg), WithKind(kKindLive)});
    if (!s.ok()) return 0;
    auto sub = s.value()->Mjpeg()->Sub();
    uint64_t ts = 1000;
    // Each packet: format byte, flags byte, length byte, payload.
    size_t i = 0;
    while (i + 3 <= size) {
        auto p = std::make_shared<packets::AVPacket>();
        p->AVFormat = formats[data[i] % sizeof formats];
        p->AVIFrame = data[i + 1] & 1;
        const size_t n = data[i + 2] * 4u;
        i += 3;
        const size_t take = n < size - i ? n : size - i;
        p->Payload.assign(data + i, data + i + take);
        i += take;
        ts += 40;
        p->Timestamp = ts;
        if (data[i - take - 2] & 2)
            (void)s.value()->PushNoIFrame(p);
        else
            (void)s.value()->Push(p);
    }
    s.value()->Close();
    return 0;
}
