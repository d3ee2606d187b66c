#pragma once
// Service messages as the Drevik endpoints exchange them: control texts
// (type 1: u32 length with the NUL, then the text) and data (type 2: u32 body
// length, channel, stream, kind, flag, body), protected with AES-128-CBC under
// the packet key and the session IV (OpenSSL) as the kind says.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fake_drevik {

using Bytes = std::vector<uint8_t>;

struct SessionCipher {
    std::array<uint8_t, 16> key{};
    std::array<uint8_t, 16> iv{};
};

// CBC without padding; the input is zero-padded to a multiple of 16 first.
Bytes aesEncrypt(const SessionCipher& cipher, const uint8_t* data, size_t len);
// Empty when len is not a multiple of 16.
Bytes aesDecrypt(const SessionCipher& cipher, const uint8_t* data, size_t len);

std::string base64Encode(const uint8_t* data, size_t len);
// Empty optional when the text is not Base64.
std::optional<Bytes> base64Decode(const std::string& text);

// A control message for `text` (its NUL is added).
Bytes encodeControl(const std::string& text, const SessionCipher* cipher);

struct DataMessage {
    uint8_t channel = 0;
    uint8_t stream = 0;
    uint8_t kind = 6;
    uint8_t flag = 0;
    Bytes body;
};
Bytes encodeData(const DataMessage& message, const SessionCipher* cipher);

struct Decoded {
    uint8_t type = 0;
    uint32_t length = 0;  // the header's length field
    std::string text;  // control: up to the NUL
    DataMessage data;  // data: body cut to the header's length
};
// Empty optional for a message that is short, over-long or not decryptable.
std::optional<Decoded> decode(const Bytes& message, const SessionCipher* cipher);

}  // namespace fake_drevik
