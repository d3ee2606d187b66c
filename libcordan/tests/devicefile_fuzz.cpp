// ctest-labels: tsan
// Any bytes as a firmware image and as a configuration and a custom file:
// the checks must refuse or accept them without touching memory outside.
#include <cstddef>
#include <cstdint>

#include "core_base/deviceabstract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QByteArray image = bytes;
    const WyvRetError firmware = DeviceAbstract::checkFirmwareFile(image);
    // A refused image stays byte for byte as it came.
    if (firmware != Success && image != bytes) __builtin_trap();
    if (DeviceAbstract::checkConfigFileData(bytes) != Success &&
        !DeviceAbstract::keptConfigFile().file.isEmpty())
        __builtin_trap();
    DeviceAbstract::checkCustomFileData(bytes);
    DeviceAbstract::isConfigCustomFileModelMatched();
    return 0;
}
