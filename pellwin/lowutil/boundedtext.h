// Client-supplied values in log lines and error texts: a long value is cut
// to a prefix and its whole length, so a hostile request costs a bounded
// line, whatever it carries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellwin::lowutil {

// The most bytes of one client value a log line carries: 1 KiB unless set.
size_t LogValueBytes();
void SetLogValueBytes(size_t most);

// The most bytes of a client's id an error text echoes.
inline constexpr size_t kIdEchoBytes = 64;

// `text` itself when it has at most `most` bytes; else its first bytes, cut
// before a broken UTF-8 sequence, then "...(N bytes)" with its whole length.
std::string BoundedText(std::string_view text, size_t most);
// BoundedText at LogValueBytes: a client value in a log line.
std::string LogValue(std::string_view text);
// BoundedText at kIdEchoBytes: a client's id in an error text.
std::string IdEcho(std::string_view id);

}  // namespace pellwin::lowutil
