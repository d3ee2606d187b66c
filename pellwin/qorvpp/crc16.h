// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR),
// the checksum of the data-point frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellwin::qorvpp {

uint16_t Crc16Xmodem(const uint8_t* data, size_t size);

}  // namespace pellwin::qorvpp
