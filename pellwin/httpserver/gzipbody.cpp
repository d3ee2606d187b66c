#include "httpserver/gzipbody.h"

#include <zlib.h>

#include <cctype>
#include <functional>

#include "baselib/common/text.h"

namespace pellwin::httpserver {

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr int kGzipWindow = 16 + MAX_WBITS;

// Feeds every inflated chunk to `take`; false from it stops with TooLarge.
GzipOutcome inflateAll(std::string_view in, const std::function<bool(const unsigned char*, size_t)>& take) {
    if (in.empty()) return GzipOutcome::Corrupt;
    z_stream z{};
    if (inflateInit2(&z, kGzipWindow) != Z_OK) return GzipOutcome::Corrupt;
    unsigned char buf[kChunk];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    GzipOutcome outcome = GzipOutcome::Ok;
    for (;;) {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = sizeof buf - z.avail_out;
        if (got > 0 && !take(buf, got)) {
            outcome = GzipOutcome::TooLarge;
            break;
        }
        if (rc == Z_STREAM_END) {
            // Another member may follow, as concatenated gzip files do.
            if (z.avail_in == 0) break;
            if (inflateReset(&z) != Z_OK) {
                outcome = GzipOutcome::Corrupt;
                break;
            }
            continue;
        }
        if (rc != Z_OK) {
            outcome = GzipOutcome::Corrupt;
            break;
        }
        // Input used up before the member ended: truncated.
        if (z.avail_in == 0 && got == 0) {
            outcome = GzipOutcome::Corrupt;
            break;
        }
    }
    inflateEnd(&z);
    return outcome;
}

}  // namespace

bool IsGzipEncoding(std::string_view v) {
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    return EqualFold(v, "gzip");
}

GzipOutcome InflateGzip(std::string_view in, uint64_t limit, std::string& out) {
    out.clear();
    uint64_t total = 0;
    const GzipOutcome counted = inflateAll(in, [&](const unsigned char*, size_t n) {
        total += n;
        return total <= limit;
    });
    if (counted != GzipOutcome::Ok) return counted;
    out.reserve(static_cast<size_t>(total));
    const GzipOutcome kept = inflateAll(in, [&](const unsigned char* p, size_t n) {
        out.append(reinterpret_cast<const char*>(p), n);
        return true;
    });
    if (kept != GzipOutcome::Ok) out.clear();
    return kept;
}

}  // namespace pellwin::httpserver
