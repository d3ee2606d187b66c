// The request and answer packet (message types 4 and 5). Body: [extension
// length, flag 9], sequence, command id, flag byte (EncType << 2 | RPCType),
// [code, answers], [encrypted extension block], payload.
#pragma once

#include <memory>
#include <string>

#include "qerpc/cmdext/cmdext.pb.h"
#include "qerpc/packets/qepacket.h"

namespace pellwin::packets {

constexpr uint8_t kRPCRequest = 0;
constexpr uint8_t kRPCAnswer = 1;

class CmdPacket : public FramedPacket<PacketKind::Cmd> {
public:
    bool AutoCrypt = false;
    uint64_t CmdSeq = 0;
    uint64_t ExtdataLength = 0;
    uint64_t CmdID = 0;
    std::string CmdName;  // never sent; filled by the receiver's registry
    uint8_t EncType = 0;
    uint8_t RPCType = 0;
    uint64_t Code = 0;
    Bytes VarHeader;
    Bytes Key;
    Bytes Md5Byte;
    Bytes EnKey;
    Bytes Payload;
    Bytes RAWPayload;
    Bytes ExtData;
    std::shared_ptr<cmdext::QERpcExt> CmdExt;

    std::string Debug() const override;
    Result<Bytes> Pack() override;
    std::string String() const override;
    Status Unpack(Reader& r) override;

    // Md5Byte = Key + ",ID:%d-SEQ:%d-RPC:%d"; EnKey = its hex MD5.
    void GetCryptoKey();

    std::string GetTraceid() const;
    std::string GetRemoteAddr() const;
    const cmdext::TokenInfo* GetToken() const;
    const cmdext::ClientidInfo* GetClientid() const;
};

}  // namespace pellwin::packets
