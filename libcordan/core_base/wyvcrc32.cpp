#include "core_base/wyvcrc32.h"

#include <array>

namespace {

using Table = std::array<uint32_t, 256>;

Table buildTable() {
    Table t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

const Table& table() {
    static const Table t = buildTable();  // thread-safe one-time initialisation
    return t;
}

}  // namespace

uint32_t wyvCrc32(const uint8_t* data, size_t length) {
    const Table& t = table();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) c = t[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
