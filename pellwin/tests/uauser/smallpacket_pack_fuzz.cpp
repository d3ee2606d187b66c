// Joining Bluetooth fragments of any count, numbering and length: an error
// or the payloads of every place, never more bytes than were kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "uauser/localconndata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    uauser::LocalConnData d("fuzz-key-0123456789abcdef0123456");
    size_t at = 0;
    size_t kept = 0;
    while (at + 3 <= size) {
        qorviotpb::SmallPacket p;
        p.Total = data[at];
        p.Seq = data[at + 1];
        const size_t n = data[at + 2] % 32;
        at += 3;
        const size_t take = n < size - at ? n : size - at;
        p.Payload.assign(data + at, data + at + take);
        p.Length = static_cast<uint8_t>(take);
        at += take;
        kept += take;
        d.SmallPacketPut(std::move(p));
    }
    auto joined = d.SmallPacketPack();
    if (joined.ok() && joined.value().size() > kept) std::abort();
    // The kept list stays: a second join gives the same.
    auto again = d.SmallPacketPack();
    if (again.ok() != joined.ok() || (joined.ok() && again.value() != joined.value())) std::abort();
    return 0;
}
