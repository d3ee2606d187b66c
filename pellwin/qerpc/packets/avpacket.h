// Audio/video frame (message type 6). Body: frame byte (key frame << 7 |
// format), cipher, varints channel, sequence, time stamp, encrypted length;
// with flags 9 and 10 the source, [file id], [offset, flag 10], extension
// length and block; then the payload, whose first EncLength bytes may be
// encrypted.
#pragma once

#include <string>

#include "qerpc/packets/qepacket.h"

namespace pellwin::packets {

class AVPacket : public FramedPacket<PacketKind::AV> {
public:
    bool AutoCrypt = false;
    uint8_t AVIFrame = 0;
    uint8_t AVFormat = 0;
    uint8_t EncType = 0;
    uint64_t AVChannel = 0;
    uint64_t AVSeq = 0;
    uint64_t Timestamp = 0;  // enters the key suffix as a signed number
    uint64_t EncLength = 0;
    uint8_t Source = 0;
    uint64_t FileID = 0;
    uint8_t OffSet = 0;
    uint64_t ExtdataLength = 0;
    Bytes VarHeader;
    Bytes Key;
    Bytes Md5Byte;
    Bytes EnKey;
    Bytes Payload;
    Bytes RAWPayload;
    Bytes ExtData;

    std::string Debug() const override;
    Result<Bytes> Pack() override;
    // The payload is copied once, straight into `frame`, and its leading
    // EncLength bytes are encrypted there; Payload then holds them encrypted
    // as well, as it went out.
    Status PackInto(Bytes& frame) override;
    std::string String() const override;
    Status Unpack(Reader& r) override;

    // Md5Byte = Key + ",AVSeq:%d-TT:%d-AVChannel:%d"; EnKey = its hex MD5.
    void GetCryptoKey();
    // Decrypts a packet that was read with automatic decryption off.
    Status Decrypt();

private:
    Bytes iv() const { return Bytes(EnKey.begin() + 16, EnKey.end()); }
};

}  // namespace pellwin::packets
