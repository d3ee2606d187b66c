// The version comparison on arbitrary pairs of texts: nothing crashes, and
// it is a strict order (never both ways, never against itself).

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ipc/fwcatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const int split = bytes.indexOf('\n');
    const QString a = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString b = split < 0 ? QString() : QString::fromUtf8(bytes.mid(split + 1));
    if (fwcatalogue::isNewer(a, a) || (fwcatalogue::isNewer(a, b) && fwcatalogue::isNewer(b, a))) {
        std::abort();
    }
    for (int segment : fwcatalogue::versionNumber(a)) {
        if (segment < 0) {
            std::abort();
        }
    }
    return 0;
}
