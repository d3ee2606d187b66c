#include "qorvdp/dptype.h"

namespace pellwin::qorvdp {

std::string_view DpTypeName(uint8_t code) {
    switch (code) {
    case kDpInt64: return "int64";
    case kDpString: return "string";
    case kDpFloat32: return "float32";
    case kDpRaw: return "raw";
    default: return {};
    }
}

}  // namespace pellwin::qorvdp
