// One file as an answer: a single byte range (206), a range that cannot be
// met (416), several ranges (the whole file, 200), the conditional headers
// If-None-Match and If-Modified-Since (304), a missing file (404), and the
// content type from the file's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "httpserver/context.h"

namespace pellwin::httpserver {

// What a Range header asks of a file of `size` bytes.
struct RangeAsk {
    enum Kind { Whole, One, Unsatisfiable } kind = Whole;
    uint64_t first = 0, length = 0;  // One only
};
// No header, a unit other than bytes or several ranges: Whole. A header that
// does not parse, or whose ranges all lie past the end: Unsatisfiable.
RangeAsk ParseRange(std::string_view header, uint64_t size);

// The file's validators as this server writes them.
struct FileStamp {
    uint64_t size = 0;
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
};
std::string ETagOf(const FileStamp& stamp);
// Whether the request's conditional headers let it answer 304: If-None-Match
// decides when present, else If-Modified-Since (whole seconds).
bool NotModified(const Request& req, const FileStamp& stamp);
// An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"); false when it is none.
bool ParseHttpDate(std::string_view text, int64_t& unixSec);
std::string HttpDate(int64_t unixSec);

// Answers from an open regular file, read with pread so the descriptor's
// offset and the caller's ownership stay; `name` gives the content type.
void ServeFileFd(HttpContext& http, int fd, std::string_view name);
// Answers the file at `path` (no symlink followed at its last element).
void ServeFile(HttpContext& http, const std::string& path);

}  // namespace pellwin::httpserver
