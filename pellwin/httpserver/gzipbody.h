// Request bodies sent with Content-Encoding gzip. The cap holds for the
// inflated size, so a small body cannot grow past what a plain one may; the
// size is counted before anything is kept, so a bomb costs no memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pellwin::httpserver {

enum class GzipOutcome { Ok, TooLarge, Corrupt };

// Whether a Content-Encoding value names gzip (any case, blanks around).
bool IsGzipEncoding(std::string_view contentEncoding);

// Inflates one or more gzip members into `out`; TooLarge once the inflated
// bytes pass `limit`, Corrupt for anything that is not gzip to its end.
// `out` is left empty unless the outcome is Ok.
GzipOutcome InflateGzip(std::string_view in, uint64_t limit, std::string& out);

}  // namespace pellwin::httpserver
