// File chunk (message type 8, flag 8). Body: varints file id and offset, the
// cipher byte, varint encrypted length (0 = the whole payload encrypted when
// a cipher is set), then the payload.
#pragma once

#include <string>

#include "qerpc/packets/qepacket.h"

namespace pellwin::packets {

class FilePacket : public FramedPacket<PacketKind::File> {
public:
    uint64_t FileID = 0;
    uint64_t Offset = 0;
    uint8_t EncryptType = 0;
    uint64_t EncryptLength = 0;
    Bytes VarHeader;
    Bytes Payload;
    Bytes RAWPayload;
    bool AutoCrypt = false;
    Bytes Key;
    Bytes Md5Byte;
    Bytes EnKey;

    std::string Debug() const override;
    Result<Bytes> Pack() override;
    std::string String() const override;
    Status Unpack(Reader& r) override;

    // Md5Byte = Key + ",FileID:%d-ZeoR-Offset:%d"; EnKey = its hex MD5.
    void GetCryptoKey();
};

}  // namespace pellwin::packets
