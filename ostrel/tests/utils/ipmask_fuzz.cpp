// Network texts through the splitter and the probe arithmetic.
#include <arpa/inet.h>

#include <QString>

#include <cstddef>
#include <cstdint>

#include "utils/arpscan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString network = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    QString ip;
    unsigned int prefix = 0;
    if (!ArpScan::parseIpMask(network, ip, prefix)) return 0;
    in_addr a{};
    if (inet_pton(AF_INET, ip.toLatin1().constData(), &a) != 1) return 0;
    uint32_t first = 0, count = 0;
    ArpScan::probeRange(ntohl(a.s_addr), prefix, first, count);
    if (count > 254) __builtin_trap();  // a scan never leaves one /24
    return 0;
}
