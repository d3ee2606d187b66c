// Data-point type codes and their names.
#pragma once

#include <cstdint>
#include <string_view>

namespace pellwin::qorvdp {

enum DpType : uint8_t {
    kDpInt64 = 1,
    kDpString = 2,
    kDpFloat32 = 3,
    kDpRaw = 4,
};

// "int64", "string", "float32", "raw"; empty for a code outside the table.
std::string_view DpTypeName(uint8_t code);

}  // namespace pellwin::qorvdp
