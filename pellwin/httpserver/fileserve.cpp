/*
 * Answers a request from one regular file. ServeFile opens the path and lends the descriptor to
 * ServeFileFd, which takes size and time from fstat, settles the conditional headers first and the
 * range second, then sends the bytes. Long spans are streamed by taking the connection over; short
 * ones, or any span when streaming cannot start, are read whole into the answer. The reads are
 * positional, so the descriptor's own offset does not matter.
 */
#include "httpserver/fileserve.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <ctime>
#include <vector>

#include "baselib/common/format.h"
#include "baselib/common/text.h"
#include "httpserver/contenttype.h"

namespace pellwin::httpserver {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Digits only, no sign, no overflow.
bool readNumber(std::string_view s, uint64_t& out) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    // A number too large for 64 bits, such as 18446744073709551616, makes from_chars report an
    // error, so it counts as not parsed.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// An item that parsed but selects no byte has satisfiable false; first and length mean something
// only when it is true.
struct Span {
    bool satisfiable = false;
    uint64_t first = 0, length = 0;
};

// One "a-b", "a-" or "-n"; false when it does not parse.
bool parseRangeItem(std::string_view item, uint64_t size, Span& out) {
    const size_t dash = item.find('-');
    if (dash == std::string_view::npos) return false;
    const std::string_view a = trim(item.substr(0, dash)), b = trim(item.substr(dash + 1));
    // The last n bytes: "-200" of a 1000-byte file gives first 800, length 200, and "-5000" is cut
    // to the whole file.
    if (a.empty()) {
        uint64_t n = 0;
        if (!readNumber(b, n)) return false;
        if (n == 0 || size == 0) return true;  // parses, asks for nothing
        if (n > size) n = size;
        out = {true, size - n, n};
        return true;
    }
    uint64_t first = 0;
    if (!readNumber(a, first)) return false;
    uint64_t last = 0;
    if (b.empty()) {
        // An empty file has no last byte, and size - 1 would wrap around; the test of first below
        // then turns the item away.
        last = size == 0 ? 0 : size - 1;
    } else {
        // The order is checked before the cut to the file's size, so "900-100" fails to parse.
        // "900-2000" of 1000 bytes ends at 999.
        if (!readNumber(b, last) || last < first) return false;
        if (size > 0 && last >= size) last = size - 1;
    }
    if (first >= size) return true;
    // Both ends are inclusive: 900 to 999 is 100 bytes.
    out = {true, first, last - first + 1};
    return true;
}

void setStamp(Response& r, const FileStamp& stamp) {
    r.SetHeader("Last-Modified", HttpDate(stamp.mtimeSec));
    r.SetHeader("ETag", ETagOf(stamp));
    r.SetHeader("Accept-Ranges", "bytes");
}

// The exact bytes asked for, or false when the file gave fewer.
bool readSpan(int fd, uint64_t first, uint64_t length, std::string& out) {
    out.resize(length);
    uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(first + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended early, for instance because it was shortened after its size
        // was taken.
        if (n <= 0) return false;
        done += static_cast<uint64_t>(n);
    }
    return true;
}

// Spans above this are sent from the file a chunk at a time, so a large
// download holds one chunk in memory rather than the file.
constexpr uint64_t kStreamAbove = 1 << 20;
// A span of exactly 1048576 bytes is still read whole; one byte more is streamed, as four full
// chunks and one of a single byte, provided the reads come back full.
constexpr size_t kStreamChunk = 256 * 1024;

void dropHeader(Response& r, std::string_view name) {
    r.Headers.erase(std::remove_if(r.Headers.begin(), r.Headers.end(),
                                   [&](const auto& h) { return EqualFold(h.first, name); }),
                    r.Headers.end());
}

// False when the connection cannot stream (nothing was sent then). A read
// or write failing midway ends the connection short of the announced
// length, which the client sees as a cut download.
bool streamSpan(HttpContext& http, int fd, uint64_t first, uint64_t length) {
    // Must be set before StartStream, which sends the headers at once. If that fails the header is
    // taken back, as the ordinary answer gets its length when it is written.
    http.Resp.SetHeader("Content-Length", std::to_string(length));
    auto out = http.StartStream(std::chrono::seconds(30));
    if (!out.ok()) {
        dropHeader(http.Resp, "Content-Length");
        return false;
    }
    std::string chunk(kStreamChunk, '\0');
    for (uint64_t done = 0; done < length;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kStreamChunk, length - done));
        const ssize_t n = ::pread(fd, chunk.data(), want, static_cast<off_t>(first + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // By now the head is out and the status cannot change, so a failed write can only end the
        // loop. The result is still true, because the connection is used up.
        if (!out.value()->Write(std::string_view(chunk.data(), static_cast<size_t>(n))).ok()) break;
        done += static_cast<uint64_t>(n);
    }
    return true;
}

void answerStatus(HttpContext& http, int status) {
    http.Resp.Status = status;
    http.Resp.SetHeader("Content-Type", "text/plain; charset=utf-8");
    http.Resp.Body.clear();
    http.Resp.Write(StatusText(status));
}

}  // namespace

RangeAsk ParseRange(std::string_view header, uint64_t size) {
    header = trim(header);
    if (header.empty()) return {};
    constexpr std::string_view kUnit = "bytes=";
    if (header.substr(0, kUnit.size()) != kUnit) return {};
    std::string_view rest = header.substr(kUnit.size());
    std::vector<Span> spans;
    bool any = false;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view item = trim(rest.substr(0, comma));
        if (!item.empty()) {
            Span s;
            // One item that does not parse spoils the whole header, even next to good ones.
            if (!parseRangeItem(item, size, s)) return {RangeAsk::Unsatisfiable};
            any = true;
            // Ranges past the end are dropped before counting: "bytes=0-9,5000-" of a 1000-byte
            // file leaves one span and is answered as a single range.
            if (s.satisfiable) spans.push_back(s);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (!any || spans.empty()) return {RangeAsk::Unsatisfiable};
    if (spans.size() > 1) return {};
    return {RangeAsk::One, spans[0].first, spans[0].length};
}

// Hexadecimal and quoted: size 4096, second 1, nanosecond 0 gives "1000-1-0", quotes included.
// NotModified compares against this same text, so a change of format makes every cached copy
// stale.
std::string ETagOf(const FileStamp& stamp) {
    return Sprintf("\"%x-%x-%x\"", stamp.size, stamp.mtimeSec, stamp.mtimeNsec);
}

bool ParseHttpDate(std::string_view text, int64_t& unixSec) {
    // strptime needs a terminated string, which a view does not promise. Text left over after
    // "GMT" is refused.
    const std::string s(trim(text));
    std::tm tm{};
    const char* end = ::strptime(s.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    if (!end || *end != '\0') return false;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    unixSec = static_cast<int64_t>(::timegm(&tm));
    return true;
}

std::string HttpDate(int64_t unixSec) {
    const std::time_t t = static_cast<std::time_t>(unixSec);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return std::string(buf, n);
}

bool NotModified(const Request& req, const FileStamp& stamp) {
    const std::string inm = req.Header("If-None-Match");
    if (!inm.empty()) {
        const std::string mine = ETagOf(stamp);
        std::string_view rest = inm;
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            std::string_view tag = trim(rest.substr(0, comma));
            if (tag == "*") return true;
            // A weak tag matches its strong form, since If-None-Match asks for the weak
            // comparison.
            if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
            if (tag == mine) return true;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        // If-None-Match was present and did not match, so If-Modified-Since is not consulted.
        return false;
    }
    const std::string ims = req.Header("If-Modified-Since");
    int64_t since = 0;
    if (ims.empty() || !ParseHttpDate(ims, since)) return false;
    // The header carries whole seconds, so the nanoseconds are left out: a file changed at 100.7
    // counts as unmodified since 100.
    return stamp.mtimeSec <= since;
}

void ServeFileFd(HttpContext& http, int fd, std::string_view name) {
    struct stat st {};
    // Asks the open descriptor rather than a path, so size and bytes belong to the same file.
    // Folders and devices are answered as missing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return answerStatus(http, 404);
    const FileStamp stamp{static_cast<uint64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                          static_cast<int64_t>(st.st_mtim.tv_nsec)};
    Response& r = http.Resp;
    if (NotModified(http.Req, stamp)) {
        r.Status = 304;
        r.Body.clear();
        setStamp(r, stamp);
        return;
    }
    const RangeAsk ask = ParseRange(http.Req.Header("Range"), stamp.size);
    if (ask.kind == RangeAsk::Unsatisfiable) {
        answerStatus(http, 416);
        r.SetHeader("Content-Range", Sprintf("bytes */%d", stamp.size));
        return;
    }
    // A One range holds at least one byte, so first + length - 1 below cannot wrap: first 100,
    // length 50 gives "bytes 100-149/…".
    const uint64_t first = ask.kind == RangeAsk::One ? ask.first : 0;
    const uint64_t length = ask.kind == RangeAsk::One ? ask.length : stamp.size;
    r.Status = ask.kind == RangeAsk::One ? 206 : 200;
    if (ask.kind == RangeAsk::One)
        r.SetHeader("Content-Range", Sprintf("bytes %d-%d/%d", first, first + length - 1, stamp.size));
    // A content type the handler set beforehand is kept.
    if (r.Header("Content-Type").empty()) r.SetHeader("Content-Type", ContentTypeOf(name));
    setStamp(r, stamp);
    r.Body.clear();
    if (http.Req.Method == "HEAD") {
        // Set by hand because the body is empty here and Serve would otherwise announce a length
        // of 0.
        r.SetHeader("Content-Length", std::to_string(length));
        return;
    }
    // When streaming cannot start nothing has been sent, and the span is read into memory below
    // instead.
    if (length > kStreamAbove && streamSpan(http, fd, first, length)) return;
    std::string body;
    if (!readSpan(fd, first, length, body)) {
        // The 500 answer's body is no part of the file, so the range header must go.
        dropHeader(r, "Content-Range");
        return answerStatus(http, 500);
    }
    r.Write(body);
}

void ServeFile(HttpContext& http, const std::string& path) {
    // O_NOFOLLOW makes open fail on a symlink as the last element, which is then answered 404 like
    // a missing file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return answerStatus(http, 404);
    ServeFileFd(http, fd, path);
    ::close(fd);
}

}  // namespace pellwin::httpserver
