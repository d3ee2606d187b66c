#pragma once
// The last configuration and custom file that passed the checks, kept for
// the imports. A runtime owns one; the checks of DeviceAbstract use the
// default runtime's.
#include <QByteArray>

#include <cstdint>
#include <mutex>

#include "core_base/cordan_global.h"

struct DeviceFileStore {
    static constexpr int kHeaderSize = 64;
    std::mutex mutex;
    // Slot 0 the configuration file, 1 the custom file.
    uint8_t header[2][kHeaderSize] = {};
    QByteArray file[2];

    // Forgets both files.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        for (int slot = 0; slot < 2; ++slot) {
            for (uint8_t& byte : header[slot]) byte = 0;
            file[slot] = QByteArray();
        }
    }
};

// Defined with the runtime.
CORDAN_EXPORT DeviceFileStore& defaultDeviceFileStore();
