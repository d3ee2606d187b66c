// The camera connection's packet handlers on outside bytes: a stream frame
// read as the connection reads it (media without automatic decryption),
// then decrypted, recorded and its detection description read.
#include <cstddef>
#include <cstdint>

#include "baselib/common/io.h"
#include "qerpc/packets/readers.h"
#include "recording_sdkcb.h"
#include "uauser/packethandlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    // One per input: what it records goes with it.
    auto cb = std::make_shared<uauser::testing::RecordingSdkCB>();
    const uauser::PacketSource from{"fuzz-user", "fuzz-did", "fuzz"};
    Bytes bytes(data, data + size);
    BytesReader r(bytes);
    auto parsed = packets::ReadTCPPacket(r);
    if (!parsed.ok() || !parsed.hasValue()) return 0;
    auto& p = parsed.value();
    if (auto* av = packets::PacketAs<packets::AVPacket>(p)) uauser::HandleAVPacket(cb, *av, from);
    else if (auto* fp = packets::PacketAs<packets::FilePacket>(p)) uauser::HandleFilePacket(cb, *fp, from);
    else if (auto* cp = packets::PacketAs<packets::CustomerPacket>(p)) uauser::HandleCustomerPacket(cb, *cp, from);
    // A description on its own, the deepest of the three.
    (void)uauser::AIDescJson(bytes);
    return 0;
}
