#pragma once
// Wiping secrets (passwords, digests) before their memory goes:
// explicit_bzero is never dropped as a dead store the way memset or
// std::fill may be.
#include <cstddef>
#include <cstring>
#include <string>

namespace tolvan {

inline void wipe(void* data, size_t len) {
    if (data != nullptr && len > 0) explicit_bzero(data, len);
}

// Wipes the text's characters and empties it.
inline void wipe(std::string& text) {
    if (!text.empty()) explicit_bzero(&text[0], text.size());
    text.clear();
}

}  // namespace tolvan
