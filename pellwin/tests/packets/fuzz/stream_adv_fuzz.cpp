// Byte streams through the keyed stream reader with decryption on, and AV
// frames decrypted after the fact.
#include <cstddef>
#include <cstdint>

#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/readers.h"

using namespace pellwin;
using namespace pellwin::packets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Bytes key = ToBytes("fuzz-fixed-connection-key");
    for (bool autoCrypt : {true, false}) {
        BytesReader r(data, size);
        for (int frames = 0; frames < 4096; ++frames) {
            auto got = ReadTCPPacketAdv(r, autoCrypt, key);
            if (got.hasValue()) {
                if (auto* av = PacketAs<AVPacket>(got.value()); av && !autoCrypt) (void)av->Decrypt();
                (void)got.value()->Debug();
            }
            if (!got.ok() && !got.hasValue()) break;
        }
    }
    return 0;
}
