#include "lowutil/readers.h"

#include <algorithm>

namespace pellwin::lowutil {
namespace {

// How far the buffer of ReadN runs ahead of the bytes that arrived.
constexpr uint64_t kReadChunk = 64 * 1024;

}  // namespace

Result<uint16_t> ReadUint16(Reader& r) {
    uint8_t b[2];
    auto st = ReadFull(r, b, 2);
    if (!st) return Result<uint16_t>(0, st.error());
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

Result<int16_t> ReadInt16(Reader& r) {
    auto u = ReadUint16(r);
    if (!u) return Result<int16_t>(0, u.error());
    return static_cast<int16_t>(u.value());
}

Result<Bytes> ReadN(Reader& r, uint64_t n) {
    Bytes out;
    size_t got = 0;
    while (got < n) {
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(n - got, kReadChunk));
        out.resize(got + chunk);
        auto res = r.Read(out.data() + got, chunk);
        size_t k = res.hasValue() ? std::min(res.value(), chunk) : 0;
        got += k;
        out.resize(got);
        if (got == n) break;  // a final count with an error is still a full read
        if (!res.ok() || k == 0) {
            // A reader that gives nothing and no error counts as ended, as in ReadFull.
            bool ended = res.ok() || res.error().isEof() || res.error().is(Error::Kind::UnexpectedEof);
            Error e = !ended ? res.error() : got == 0 ? Error::Eof() : Error::UnexpectedEof();
            return Result<Bytes>(std::move(out), std::move(e));
        }
    }
    return out;
}

}  // namespace pellwin::lowutil
