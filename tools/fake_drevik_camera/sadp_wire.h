#pragma once
// The search protocol's wire format as a device sees it, written on its own
// from the format (64-byte little-endian header, AES-128-CBC payloads with
// the IV built from the sender's tick), so a layout mistake in the library
// cannot pass both sides.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fake_drevik {

constexpr uint32_t kSadpMagic = 0x6E7F8A9B;
constexpr size_t kSadpHeadLen = 64;
constexpr uint16_t kSadpEtherType = 0x9101;

// Commands a device meets.
constexpr uint32_t kCmdSearch = 0x10000000;
constexpr uint32_t kCmdSearchAnswer = 0x10011000;
constexpr uint32_t kCmdProbe1 = 0x102A1000;
constexpr uint32_t kCmdProbe2 = 0x102A1001;
constexpr uint32_t kCmdActivate = 0x102A1002;
constexpr uint32_t kCmdProbe1Answer = 0x102B1000;
constexpr uint32_t kCmdProbe2Answer = 0x102B1001;
constexpr uint32_t kCmdActivateAnswer = 0x102B1002;
// The class of every answer to the activation group: its low half is the request's.
constexpr uint32_t kCmdAnswerClass = 0x102B0000;

struct SadpHeader {
    uint32_t magic = kSadpMagic;
    uint16_t version = 1;
    uint8_t stream = 0;
    uint8_t flags = 0;
    uint64_t reserved8 = 0;
    uint32_t command = 0;
    uint32_t result = 0;
    uint32_t value = 0;
    uint32_t reserved28 = 0;
    uint64_t token = 0;
    uint64_t ivSeed = 0;  // offset 40
    uint64_t stamp = 0;  // offset 48
    uint32_t reserved56 = 0;
    uint32_t length = 0;  // offset 60
};

// Header bytes followed by the payload; `length` is written as given.
std::vector<uint8_t> encodeMessage(const SadpHeader& header, const std::vector<uint8_t>& payload);
// Header, length = payload size.
std::vector<uint8_t> buildMessage(SadpHeader header, const std::vector<uint8_t>& payload);
// False for fewer than 64 bytes.
bool decodeHeader(const uint8_t* data, size_t len, SadpHeader* out);

// Reads little-endian values at an offset (callers check the size).
uint32_t readU32(const uint8_t* p);
uint64_t readU64(const uint8_t* p);

// The IV of a message whose header carries T at offset 40.
std::vector<uint8_t> sadpIv(uint64_t t);
// AES-128-CBC with PKCS#7 under the first 16 bytes of drevik_password_key
// (read from the settings, as the library does). False on cipher failure.
bool sadpEncrypt(uint64_t t, const std::vector<uint8_t>& plain, std::vector<uint8_t>* out);
bool sadpDecrypt(uint64_t t, const uint8_t* in, size_t len, std::vector<uint8_t>* out);

// The monotonic tick in milliseconds, the T of messages the fake encrypts.
uint64_t tickMs();

}  // namespace fake_drevik
