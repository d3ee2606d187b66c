#pragma once
// Reads a firmware version text the way "V%d.%d.%d" does: a leading 'V', then
// up to three numbers separated by dots; parts that do not parse are 0.
// Read within the field's capacity, so a text without terminator is safe, and
// numbers saturate instead of overflowing.
#include <QVersionNumber>

#include <cstddef>

#include "core_base/cordan_global.h"

struct SoftwareVersion {
    bool parsed = false;     // at least the first number was read
    QVersionNumber version;  // always three segments
};

CORDAN_EXPORT SoftwareVersion parseSoftwareVersion(const char* text, size_t capacity);
