#pragma once
// Callables that the device interface takes and keeps (copied).
#include <functional>

#include "core_base/devicerecords.h"
#include "core_base/devicevaluetypes.h"

// formatStorageDisk: progress in percent.
using WyvFormatProgressCallback = std::function<void(int progress)>;
// importConfigFile / importCustomFile: kind (0 configuration, 1 custom), step, value.
using WyvImportProgressCallback = std::function<void(int kind, WyvImportFileStep step, unsigned value)>;
// upgradeFirmware: step and value (percent for the upload and burn steps).
using WyvUpgradeProgressCallback = std::function<void(WyvUpgradeFirmwareStep step, unsigned value)>;
// registerAlarmCallback.
using WyvAlarmCallback = std::function<void(const WyvIPCAlarm& alarm)>;
