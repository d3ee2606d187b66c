// The limits that the compact IoT encoding and the data-point frame can
// carry, in one place; packing refuses anything beyond them instead of
// writing bytes that read back differently.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellwin::qorviotpb {

// Payload of one data-point frame: its 16-bit length also counts 4 bytes.
constexpr size_t kMaxFramePayload = 65531;
// Device ids and every string: a one-byte length.
constexpr size_t kMaxStringBytes = 255;
// Commands of a record, and integers, strings and floats of a command.
constexpr size_t kMaxCommands = 255;
constexpr size_t kMaxListEntries = 255;
// The head byte: 4 bits of version, one bit each of answer flag and kind.
constexpr uint8_t kMaxVer = 15;
constexpr uint8_t kMaxFlag = 1;
// The command id is read back from at most 5 varint bytes.
constexpr int kCidVarintBytes = 5;
constexpr int kVarintBytes = 10;

}  // namespace pellwin::qorviotpb
