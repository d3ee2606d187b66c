#include "baselib/common/io.h"

#include <algorithm>
#include <cstring>

namespace pellwin {

Status ReadFull(Reader& r, uint8_t* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        auto res = r.Read(buf + got, n - got);
        if (res.hasValue()) got += std::min(res.value(), n - got);
        if (!res.ok()) {
            if (got >= n) return Ok();
            if (res.error().isEof()) return got == 0 ? Error::Eof() : Error::UnexpectedEof();
            return res.error();
        }
        if (res.value() == 0) {
            // A reader that returns nothing and no error would spin; treat it
            // as an end of data.
            return got == 0 ? Error::Eof() : Error::UnexpectedEof();
        }
    }
    return Ok();
}

Result<uint8_t> ReadByte(Reader& r) {
    uint8_t b = 0;
    auto st = ReadFull(r, &b, 1);
    if (!st) return st.error();
    return b;
}

Result<Bytes> ReadExact(Reader& r, uint64_t n, uint64_t available) {
    if (n > available) {
        Bytes sink(static_cast<size_t>(available));
        auto st = ReadFull(r, sink.data(), sink.size());
        if (!st) return st.error();
        return available == 0 ? Error::Eof() : Error::UnexpectedEof();
    }
    Bytes out(static_cast<size_t>(n));
    auto st = ReadFull(r, out.data(), out.size());
    if (!st) return st.error();
    return out;
}

Result<size_t> BytesReader::Read(uint8_t* buf, size_t n) {
    if (n == 0) return size_t{0};
    if (pos_ >= size_) return Error::Eof();
    size_t k = std::min(n, size_ - pos_);
    std::memcpy(buf, data_ + pos_, k);
    pos_ += k;
    return k;
}

}  // namespace pellwin
