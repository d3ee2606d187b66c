// File tails through the closing record and index reader.
#include <cstddef>
#include <cstdint>

#include "micro/common/clouds/media/qorvcloud/qorvfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)pellwin::qorvcloud::QorvFile::AutoUnpackAVIndex(pellwin::Bytes(data, data + size));
    return 0;
}
