// The version reader on any text: a defined answer, numbers only when
// readable, and the order it gives is antisymmetric.
#include <cstdint>
#include <cstdlib>

#include "ui/frmvideosystem/versiontext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    VersionNumbers numbers{};
    if (!readVersionText(text, numbers)) {
        if (numbers != VersionNumbers{0, 0, 0, 0}) {
            std::abort();
        }
        return 0;
    }
    const VersionNumbers own{1, 2, 3, 4};
    if (compareVersions(numbers, own) != -compareVersions(own, numbers) || compareVersions(numbers, numbers) != 0) {
        std::abort();
    }
    return 0;
}
