// Extension blocks of flag-9 command packets: the input is the plain block,
// sent encrypted as a peer would, so decoding sees arbitrary record bytes.
#include <cstddef>
#include <cstdint>

#include <google/protobuf/stubs/logging.h>

#include "qerpc/packets/cipher.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/readers.h"

using namespace pellwin;
using namespace pellwin::packets;

// The decoder logs every string that is not UTF-8; thousands of such lines
// would only hide a real report.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Bytes key = ToBytes("fuzz-fixed-connection-key");
    CmdPacket c;
    c.MessageType = kTypePBBin;
    c.Flag = kFlagExt;
    c.Key = key;
    c.AutoCrypt = true;
    c.EncType = kEncAES256CFB;
    c.CmdSeq = 1;
    c.CmdID = 12;
    c.ExtData.assign(data, data + size);
    c.Payload = ToBytes("payload");
    auto frame = c.Pack();
    if (!frame.ok()) return 0;
    BytesReader r(frame.value());
    auto got = ReadTCPPacketAdv(r, true, key);
    if (got.ok()) {
        auto* back = PacketAs<CmdPacket>(got.value());
        (void)back->GetTraceid();
        (void)back->GetToken();
        if (back->CmdExt) (void)back->CmdExt->SerializeAsString();
        // An answer re-packs the received record with its extension.
        back->RPCType = kRPCAnswer;
        (void)back->Pack();
    }
    return 0;
}
