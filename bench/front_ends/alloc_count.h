#pragma once
// Heap allocations of the whole process, counted by the replaced global
// operator new (alloc_count.cpp); a benchmark divides the difference over a
// run by the requests it made.
#include <cstdint>

namespace ostrel::bench {

uint64_t AllocationsSoFar();

}  // namespace ostrel::bench
