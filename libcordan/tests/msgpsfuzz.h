#pragma once
// Shared pieces of the JSON parser fuzz targets: the input handed over as an
// unterminated text of its exact size, log lines kept off the output, and a
// check that every fixed-size text a parser filled is still terminated.
#include <QtGlobal>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace msgpsfuzz {

inline void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// Thousands of rejected inputs would otherwise each write a line.
inline const bool quiet = (qInstallMessageHandler(&dropMessage), true);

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
