#pragma once
// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value and
// final complement 0xFFFFFFFF): the CRC of zlib and PNG, as device files
// carry it. The table is built once, on first use.
#include <cstddef>
#include <cstdint>

#include "core_base/cordan_global.h"

CORDAN_EXPORT uint32_t wyvCrc32(const uint8_t* data, size_t length);
