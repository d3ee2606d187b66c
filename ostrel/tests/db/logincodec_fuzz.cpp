// The login database's JSON decoder on arbitrary bytes: nothing crashes, and
// what it read encodes to a text that reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "db/logincodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const LoginOthers others = logincodec::decodeOthers(text);
    QString encoded;
    if (!logincodec::encode(others, encoded) || !(logincodec::decodeOthers(encoded) == others)) {
        std::abort();
    }
    return 0;
}
