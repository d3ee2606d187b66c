#pragma once
// Keys drawn fresh for each test (the fake camera's settings file), and
// seeded bytes for the cipher tests.
#include <cstdint>
#include <vector>

#include "fake_drevik_camera/generated_keys.h"

namespace drevik_test {

using fake_drevik::GeneratedKeys;
using fake_drevik::hex;

std::vector<uint8_t> randomBytes(size_t n, uint64_t seed);

}  // namespace drevik_test
