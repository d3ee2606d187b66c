// Whole cloud files through Unpack, with and without a key (first byte).
#include <cstddef>
#include <cstdint>

#include "micro/common/clouds/media/qorvcloud/qorvfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    pellwin::qorvcloud::QorvFile f;
    const std::string key = data[0] & 1 ? std::string(32, 'k') : std::string();
    (void)f.Unpack(pellwin::Bytes(data + 1, data + size), key);
    return 0;
}
