// Byte layout shared by the reader and the writer: 24-bit big-endian
// fields, the 9-byte frame and index heads and the closing record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "micro/common/clouds/media/qorvcloud/records.h"

namespace pellwin::qorvcloud::layout {

constexpr size_t kRecordHead = 9;
constexpr size_t kAxisBytes = 8;
constexpr size_t kHeaderV1 = 18;
constexpr size_t kHeaderV2 = 15;
constexpr size_t kImageHead = 3;
constexpr size_t kFileEndLong = 8;
constexpr size_t kFileEndShort = 5;
constexpr uint32_t k24BitLimit = 1u << 24;
constexpr uint32_t kIndexLenLimit = 1u << 23;  // bits 0..22 of the exact-length form
constexpr uint32_t kImageLenMask = 0x7FFFFF;
constexpr uint32_t kImageFaceBit = 0x800000;
constexpr uint8_t kEnd0 = 0x55;
constexpr uint8_t kEnd1 = 0xAA;
// A payload is encrypted over at most its first 65 blocks.
constexpr size_t kEncryptedPayload = 1040;

inline uint32_t get24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
inline void put24(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline int64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return static_cast<int64_t>(v);
}
inline void put64(Bytes& out, int64_t v) {
    for (int i = 7; i >= 0; --i) out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}
std::vector<uint16_t> getAxes(const uint8_t* p);
void putAxes(Bytes& out, const std::vector<uint16_t>& axes);

// The fields of a 9-byte head; bytes 6..8 go to PayloadLen or Offset by T.
AVHeader decodeHead(const uint8_t* head);
// A frame (T 1, bytes 6..8 = payload length) or index (T 0, bytes 6..8 =
// offset) head, with the 8 axis bytes when the frame holds exactly 4 axes.
void encodeHead(Bytes& out, const AVHeader& h, bool frameRecord, uint32_t lengthOrOffset);
inline size_t headSize(const AVHeader& h) { return kRecordHead + (h.Axis.size() == 4 ? kAxisBytes : 0); }

// The 24-bit bounds of a frame whose record would start at `offset`, with
// an index of `indexLen` bytes once it is added: a clear error naming the
// bound and the value.
Status checkFrameBounds(const AVHeader& f, size_t payloadLen, uint64_t offset, uint64_t indexLen);

// How many leading bytes of a part are encrypted: whole blocks only, and of
// a payload at most its first 1040 bytes.
inline size_t encryptedImageBytes(size_t n) { return n & ~size_t(15); }
inline size_t encryptedPayloadBytes(size_t n) { return (n < kEncryptedPayload ? n : kEncryptedPayload) & ~size_t(15); }

}  // namespace pellwin::qorvcloud::layout
