#pragma once
// WyvTickCount: milliseconds since system start, the one clock the search
// answers are stamped and aged with. Tests hold it at a value of their own
// so the merge intervals and the ageing can be checked without waiting.
#include <cstdint>

#include "core_base/cordan_global.h"

class CORDAN_EXPORT WyvTickCount {
public:
    // The held value while one is set, else the monotonic clock.
    static uint64_t now();
    // Holds the clock at `ms` until release().
    static void hold(uint64_t ms);
    static void release();
};
