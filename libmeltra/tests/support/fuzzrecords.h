#pragma once
// The input layout of the packet fuzz targets: records of one byte of kind,
// two of length (little-endian) and that many bytes; a length past the input
// is cut to what is left.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace meltra_test {

template <class Fn>
void forEachRecord(const uint8_t* data, size_t size, Fn&& fn) {
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        const uint8_t* bytes = data + at + 3;
        at += 3 + length;
        fn(kind, bytes, length);
    }
}

}  // namespace meltra_test
