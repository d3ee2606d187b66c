// LocalPacket: one Iotpb encrypted for a local link, behind a head byte
// (bit 7 the key selector, bits 4-6 a field sent as 0, bits 0-3 the
// encryption type) and the varint length of the cipher.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "iot/qorviotpb/iotpb.h"

namespace pellwin::qorviotpb {

constexpr uint8_t kPublicKeySelector = 0;
constexpr uint8_t kPrivateKeySelector = 1;

struct LocalPacket {
    uint8_t KeySelector = kPublicKeySelector;
    uint8_t Flag = 0;  // read and ignored
    uint8_t EncType = 0;
    pellwin::Bytes Cipher;
    // The record packed by Encrypt and filled by Decrypt; not owned.
    Iotpb* IPB = nullptr;

    // The key of this packet: the selector picks the private or public text.
    struct Keys {
        const std::string& publicKey;
        const std::string& privateKey;
        // Plain (type 0) packets are refused unless this is set: anyone on
        // the link could forge them.
        bool acceptPlain = false;
    };

    // Packs and encrypts IPB under the key text, then writes head, length
    // and cipher.
    Result<pellwin::Bytes> Pack(const std::string& keyText);
    // Reads head, length and cipher, chooses the key and decrypts into IPB.
    Status Unpack(const pellwin::Bytes& data, const Keys& keys);

    Status Encrypt(const std::string& keyText);
    Status Decrypt(const std::string& keyText);
};

}  // namespace pellwin::qorviotpb
