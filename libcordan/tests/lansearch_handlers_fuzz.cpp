// The LAN front end's two search handlers with random answers, peer records
// of any size and ticks: the first bytes choose the path, the kind or
// transport, the peer size and the tick step; the rest is the text (and
// the peer bytes).
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core_base/wyvtickcount.h"
#include "core_lan/wyvlannetsdkimpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    static uint64_t tick = 1000000;
    const uint8_t path = data[0];
    const int kind = data[1] & 0x7;
    const int peerSize = static_cast<int16_t>(data[2] | (data[3] << 8));
    tick += static_cast<uint64_t>(data[4] | (data[5] << 8)) * 10;
    WyvTickCount::hold(tick);
    // The text as a library hands it over: bytes and a length, no terminator.
    std::vector<uint8_t> text(data + 6, data + size);
    std::vector<uint8_t> peer(4096, 0);
    std::memcpy(peer.data(), data + 6, std::min(size - 6, peer.size()));
    WyvLanNetSdkImpl* sdk = WyvLanNetSdkImpl::instance();
    if (path % 3 == 0) {
        sdk->handleTOLVANSerchCallback(kind, reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size()),
                                       peer.data(), peerSize);
    } else if (path % 3 == 1) {
        drevik_sadp_peer_s from{};
        from.sadp_type = static_cast<uint32_t>(kind);
        sdk->handleDREVIKSearchCallback(&from, text.data(), static_cast<uint32_t>(text.size()), peer.data());
    } else {
        OnvifDeviceInfo info;
        info.serialNumber =
            QString::fromUtf8(reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size()));
        info.ip = info.serialNumber.left(20);
        sdk->onOnvifDeviceSearched(info);
    }
    if (path & 0x80) sdk->ageSearchTable();
    return 0;
}
