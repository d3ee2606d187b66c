#pragma once
// Milliseconds since system start, the one clock the search answers are
// stamped and aged with. A runtime owns one WyvTickSource; tests hold theirs
// at a value of their own so the merge intervals and the ageing can be
// checked without waiting. WyvTickCount is the default runtime's.
#include <atomic>
#include <cstdint>

#include "core_base/cordan_global.h"

class CORDAN_EXPORT WyvTickSource {
public:
    // The held value while one is set, else the monotonic clock.
    uint64_t now() const;
    // Holds the clock at `ms` until release().
    void hold(uint64_t ms);
    void release();

private:
    // -1: not held.
    std::atomic<int64_t> held_{-1};
};

// The default runtime's tick source; defined with the runtime.
CORDAN_EXPORT WyvTickSource& defaultTickSource();

class CORDAN_EXPORT WyvTickCount {
public:
    static uint64_t now();
    static void hold(uint64_t ms);
    static void release();
};
