#pragma once
// The one question the video widgets ask of the hardware-decoding answers:
// can the default runtime's table decode this codec at this size with these
// capabilities? Answered with the runtime, which sits above this folder.
#include <QString>

#include "meltra_global.h"

MELTRA_EXPORT bool hwDecodeSupported(const QString& codec, int width, int height, int mask);
