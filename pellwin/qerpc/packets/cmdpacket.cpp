#include "qerpc/packets/cmdpacket.h"

#include "baselib/common/format.h"
#include "qerpc/packets/cipher.h"
#include "qerpc/packets/varint.h"
#include "qerpc/packets/wirecheck.h"

namespace pellwin::packets {

void CmdPacket::GetCryptoKey() {
    DerivePacketKey(Key, Sprintf(",ID:%d-SEQ:%d-RPC:%d", CmdID, CmdSeq, RPCType), Md5Byte, EnKey);
}

Result<Bytes> CmdPacket::Pack() {
    if (EncType > kEncAES256CFB) return Error::Format("crypt type not support: %d", EncType);
    if (RPCType > kRPCAnswer) return Error::Format("RPCType not support: %d", RPCType);
    if (CmdID > kFieldLimit || CmdSeq > kFieldLimit || Code > kFieldLimit)
        return Error::Format("CmdID(%d),CmdSeq(%d),Code(%d); Overflow(%d)", CmdID, CmdSeq, Code, kFieldLimit);
    GetCryptoKey();
    VarHeader.clear();
    ExtdataLength = 0;
    if (Flag == kFlagExt) {
        if (CmdExt) {
            std::string encoded;
            if (!CmdExt->SerializeToString(&encoded))
                return Error::Format("proto.Marshal(cmd.CmdExt), %s", "proto: cannot encode message");
            ExtData = ToBytes(encoded);
        }
        if (!ExtData.empty()) {
            // The extension always travels under AES-256-CFB, whatever the payload cipher.
            auto enc = Encrypt(kEncAES256CFB, EnKey, EnKey, ExtData);
            if (!enc) return Error::Format("Encrypt(AES256CFB, cmd.EnKey, cmd.EnKey, cmd.ExtData), %s", enc.error());
            ExtData = std::move(enc.value());
        }
        ExtdataLength = ExtData.size();
        AppendVarint(VarHeader, ExtdataLength);
    }
    AppendVarint(VarHeader, CmdSeq);
    AppendVarint(VarHeader, CmdID);
    VarHeader.push_back(static_cast<uint8_t>(EncType << 2 | RPCType));
    if (RPCType == kRPCAnswer) AppendVarint(VarHeader, Code);
    if (!Payload.empty() && AutoCrypt) {
        auto enc = Encrypt(EncType, EnKey, EnKey, Payload);
        if (!enc) return enc.error();
        Payload = std::move(enc.value());
    }
    Length = VarHeader.size() + Payload.size() + ExtdataLength;
    return PackFrame({&VarHeader, Flag == kFlagExt && ExtdataLength > 0 ? &ExtData : nullptr, &Payload});
}

Status CmdPacket::Unpack(Reader& r) {
    VarHeader.clear();
    ExtdataLength = 0;
    if (Flag == kFlagExt) ExtdataLength = readVarintInto(r, 4, VarHeader);
    CmdSeq = readVarintInto(r, 4, VarHeader);
    CmdID = readVarintInto(r, 4, VarHeader);
    auto flagByte = ReadByte(r);
    if (!flagByte) return flagByte.error();
    VarHeader.push_back(flagByte.value());
    EncType = flagByte.value() >> 2;
    RPCType = flagByte.value() & 3;
    if (EncType > kEncAES256CFB) return Error::Format("crypt type not support: %d", EncType);
    if (RPCType == kRPCAnswer) {
        Code = readVarintInto(r, 4, VarHeader);
    } else if (RPCType != kRPCRequest) {
        return Error::Format("RPCType not support: %d", RPCType);
    }
    GetCryptoKey();
    uint64_t consumed = VarHeader.size();
    if (Flag == kFlagExt && ExtdataLength > 0) {
        auto ext = ReadExact(r, ExtdataLength, Length > consumed ? Length - consumed : 0);
        if (!ext) return ext.error();
        ExtData = std::move(ext.value());
        auto plain = Decrypt(kEncAES256CFB, EnKey, EnKey, ExtData);
        if (!plain) return Error::Format("Decrypt(AES256CFB, cmd.EnKey, cmd.EnKey, cmd.ExtData), %s", plain.error());
        ExtData = std::move(plain.value());
        auto decoded = std::make_shared<cmdext::QERpcExt>();
        if (!WireLengthsFit(ExtData.data(), ExtData.size(), cmdext::QERpcExt::descriptor()) ||
            !decoded->ParseFromArray(ExtData.data(), static_cast<int>(ExtData.size())))
            return Error::Format("proto.Unmarshal(cmd.ExtData, cmd.CmdExt), %s",
                                 "proto: cannot parse invalid wire-format data");
        CmdExt = std::move(decoded);
    }
    if (Status read = readPayload(r, Length, VarHeader.size() + ExtdataLength, "CmdPacket", RAWPayload); !read)
        return read;
    Payload.clear();
    if (!RAWPayload.empty()) {
        if (AutoCrypt) {
            auto plain = Decrypt(EncType, EnKey, EnKey, RAWPayload);
            if (!plain) return plain.error();
            Payload = std::move(plain.value());
        } else {
            Payload = RAWPayload;
        }
    }
    return Ok();
}

std::string CmdPacket::String() const {
    return Sprintf("CmdPacket, types: %d, flag: %d, length: %d, cmdid: %d", MessageType, Flag, Length, CmdID);
}

std::string CmdPacket::Debug() const { return String(); }

std::string CmdPacket::GetTraceid() const { return CmdExt ? CmdExt->traceid() : std::string(); }

std::string CmdPacket::GetRemoteAddr() const { return CmdExt ? CmdExt->remote_addr() : std::string(); }

const cmdext::TokenInfo* CmdPacket::GetToken() const {
    return CmdExt && CmdExt->has_token() ? &CmdExt->token() : nullptr;
}

const cmdext::ClientidInfo* CmdPacket::GetClientid() const {
    return CmdExt && CmdExt->has_clientid() ? &CmdExt->clientid() : nullptr;
}

}  // namespace pellwin::packets
