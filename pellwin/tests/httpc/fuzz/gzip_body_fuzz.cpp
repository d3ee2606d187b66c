// The gzip body reader on random bytes and on mutated gzip: it never keeps
// more than the cap, and what it keeps is what zlib itself inflates.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "httpserver/gzipbody.h"

namespace {

constexpr uint64_t kCap = 1u << 16;

// zlib's own one-shot reading of a single member, for the comparison.
bool referenceInflate(const std::string& in, std::string& out) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buf[4096];
    int rc = Z_OK;
    while (rc == Z_OK && out.size() <= kCap) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
    }
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin::httpserver;
    const std::string in(reinterpret_cast<const char*>(data), size);
    std::string out;
    const GzipOutcome got = InflateGzip(in, kCap, out);
    if (got != GzipOutcome::Ok && !out.empty()) std::abort();
    if (got == GzipOutcome::Ok && out.size() > kCap) std::abort();
    std::string ref;
    if (referenceInflate(in, ref) && ref.size() <= kCap) {
        if (got != GzipOutcome::Ok || out != ref) std::abort();
    }
    return 0;
}
