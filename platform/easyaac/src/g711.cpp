// G.711 expansion by the standard's segment rules, computed once into
// 256-entry tables: the layer turns camera sound into 16-bit samples itself.
#include <array>
#include <cstddef>
#include <cstdint>

#include "easyaac/easyaac.h"

namespace {

int16_t expandMuLaw(uint8_t code) {
    const int u = static_cast<uint8_t>(~code);
    // Bias 0x84 is added by the compressor; the segment shifts the mantissa.
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

int16_t expandALaw(uint8_t code) {
    const int a = code ^ 0x55;  // even bits are inverted on the line
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0) {
        t += 8;
    } else {
        t += 0x108;
        t <<= segment - 1;
    }
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

template <int16_t (*Expand)(uint8_t)>
std::array<int16_t, 256> makeTable() {
    std::array<int16_t, 256> table{};
    using std::size_t;
    for (int code = 0; code < 256; ++code) table[static_cast<size_t>(code)] = Expand(static_cast<uint8_t>(code));
    return table;
}

const std::array<int16_t, 256>& muLawTable() {
    static const std::array<int16_t, 256> table = makeTable<expandMuLaw>();
    return table;
}

const std::array<int16_t, 256>& aLawTable() {
    static const std::array<int16_t, 256> table = makeTable<expandALaw>();
    return table;
}

}  // namespace

extern "C" int16_t Easy_G711U_Decode(uint8_t code) { return muLawTable()[code]; }
extern "C" int16_t Easy_G711A_Decode(uint8_t code) { return aLawTable()[code]; }
