#include "core_codec/hwdecodeprobe.h"

HwDecodeProbe::~HwDecodeProbe() = default;
