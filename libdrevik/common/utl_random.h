#pragma once
// Random bytes for IVs, from the kernel's generator.
#include <cstddef>

// Fills `len` bytes; 0, or -1 when the kernel gives none (buffer zeroed then).
int utl_random_bytes(void* buf, size_t len);
