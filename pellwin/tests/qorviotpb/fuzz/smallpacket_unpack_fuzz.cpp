// Bluetooth fragments: the first byte picks the MTU, the rest is the fragment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "iot/qorviotpb/smallpacket.h"

using namespace pellwin;
using namespace pellwin::qorviotpb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    SmallPacket sp;
    sp.Mtu = data[0];
    Bytes fragment(data + 1, data + size);
    if (!sp.Unpack(fragment).ok()) return 0;
    if (sp.Pack().value() != fragment) std::abort();
    SmallPacket splitter;
    splitter.Mtu = sp.Mtu;
    (void)splitter.GetSplitByIdx(sp.Payload, sp.Seq);
    return 0;
}
