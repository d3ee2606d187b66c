// Received ICMP messages, as a datagram socket and as a raw socket hand them.
#include <cstddef>
#include <cstdint>

#include "utils/utl_ipscan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) return 0;
    const uint16_t identifier = static_cast<uint16_t>(data[0] << 8 | data[1]);
    const bool raw = data[2] & 1;
    const uint32_t addrs[] = {0x0100000A, 0x0200000A};
    ipscan::matchEchoReply(data + 3, size - 3, raw, identifier, 0x0100000A, addrs, 2);
    return 0;
}
