// Random bytes into the MQTT packet reader: packet after packet until it
// refuses or the data ends; nothing may crash or read past its input.
#include <cstddef>
#include <cstdint>

#include "mqtt/controlpacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pellwin::BytesReader r(data, size);
    for (;;) {
        auto p = pellwin::mqtt::ReadPacket(r);
        if (!p.ok()) break;
        if (p.value().Body.size() != p.value().RemainingLength) __builtin_trap();
    }
    return 0;
}
