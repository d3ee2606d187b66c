#pragma once
// Shared pieces of the JSON parser fuzz targets: the input handed over as an
// unterminated text of its exact size, and a check that every fixed-size
// text a parser filled is still terminated.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace msgpsfuzz {

inline const char* text(const uint8_t* data) {
    return reinterpret_cast<const char*>(data);
}

inline int length(size_t size) {
    return size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

template <size_t N>
void requireTerminated(const char (&member)[N]) {
    if (strnlen(member, N) >= N) std::abort();
}

}  // namespace msgpsfuzz
