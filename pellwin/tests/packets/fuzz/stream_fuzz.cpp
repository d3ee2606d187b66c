// Byte streams through the plain stream reader, frame after frame.
#include <cstddef>
#include <cstdint>

#include "qerpc/packets/readers.h"

using namespace pellwin;
using namespace pellwin::packets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BytesReader r(data, size);
    for (int frames = 0; frames < 4096; ++frames) {
        auto got = ReadTCPPacket(r);
        if (got.hasValue()) {
            QEPacket& p = *got.value();
            (void)p.String();
            (void)p.Debug();
            (void)p.Pack();  // a read record may be packed again, as an answer is
        }
        if (!got.ok() && !got.hasValue()) break;  // header failure: the stream is lost
    }
    return 0;
}
