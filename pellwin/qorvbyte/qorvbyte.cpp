#include "qorvbyte/qorvbyte.h"

#include "lowutil/readers.h"

namespace pellwin::qorvbyte {

Result<uint16_t> ReadUint16(Reader& r) {
    auto v = ReadUint16Adv(r);
    if (!v) return v.error();
    return v.value().value;
}

Result<Uint16Adv> ReadUint16Adv(Reader& r) {
    Uint16Adv v;
    auto st = ReadFull(r, v.raw.data(), v.raw.size());
    if (!st) return st.error();
    v.value = static_cast<uint16_t>(v.raw[0] << 8 | v.raw[1]);
    return v;
}

Result<uint8_t> ReadUint8(Reader& r) { return ReadByte(r); }

Result<Bytes> ReadN(Reader& r, uint64_t n) {
    auto got = lowutil::ReadN(r, n);
    if (!got) return got.error();
    return got;
}

}  // namespace pellwin::qorvbyte
