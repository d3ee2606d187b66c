// Byte buffers of the agent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellwin {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline std::string_view AsView(const Bytes& b) {
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}
inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }
inline void Append(Bytes& to, std::string_view from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace pellwin
