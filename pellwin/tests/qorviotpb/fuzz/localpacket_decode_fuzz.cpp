// Local packets from a Bluetooth peer, decoded under fixed keys, plain
// packets refused and allowed.
#include <cstddef>
#include <cstdint>

#include "iot/qorviotpb/localconnection.h"

using namespace pellwin;
using namespace pellwin::qorviotpb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LocalConnection strict = [] {
        LocalConnection lc("0123456789abcdef0123456789abcdef");
        lc.SetDevice("fuzz-device", "fuzz-lslat", "");
        return lc;
    }();
    static LocalConnection lenient = [] {
        LocalConnection lc("0123456789abcdef0123456789abcdef", LocalConnectionOptions{true});
        lc.SetDevice("fuzz-device", "fuzz-lslat", "");
        return lc;
    }();
    Bytes packet(data, data + size);
    (void)strict.Decode(packet);
    (void)lenient.DecodeJSON(packet);
    return 0;
}
