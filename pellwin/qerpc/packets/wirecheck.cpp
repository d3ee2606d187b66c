#include "qerpc/packets/wirecheck.h"

#include <google/protobuf/descriptor.h>

namespace pellwin::packets {
namespace {

constexpr int kMaxDepth = 100;  // the decoder's own recursion limit

bool readVarint(const uint8_t*& p, const uint8_t* end, uint64_t& out) {
    out = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        uint8_t b = *p++;
        out |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) return true;
    }
    return false;
}

// Walks one record (or group body) from p to end. `group` is the field number
// of an open group, 0 for a record.
bool walk(const uint8_t*& p, const uint8_t* end, const google::protobuf::Descriptor* type, int depth,
          uint64_t group) {
    if (depth > kMaxDepth) return false;
    while (p < end) {
        uint64_t tag = 0;
        if (!readVarint(p, end, tag)) return false;
        uint64_t number = tag >> 3;
        switch (tag & 7) {
        case 0: {
            uint64_t v = 0;
            if (!readVarint(p, end, v)) return false;
            break;
        }
        case 1:
            if (end - p < 8) return false;
            p += 8;
            break;
        case 5:
            if (end - p < 4) return false;
            p += 4;
            break;
        case 2: {
            uint64_t len = 0;
            if (!readVarint(p, end, len) || len > static_cast<uint64_t>(end - p)) return false;
            const uint8_t* inner = p;
            const uint8_t* innerEnd = p + len;
            p = innerEnd;
            const google::protobuf::FieldDescriptor* f =
                type && number <= INT32_MAX ? type->FindFieldByNumber(static_cast<int>(number)) : nullptr;
            if (f && f->type() == google::protobuf::FieldDescriptor::TYPE_MESSAGE &&
                !walk(inner, innerEnd, f->message_type(), depth + 1, 0))
                return false;
            break;
        }
        case 3:
            if (!walk(p, end, nullptr, depth + 1, number)) return false;
            break;
        case 4:
            return group != 0 && number == group;
        default:
            return false;
        }
    }
    return group == 0;
}

}  // namespace

bool WireLengthsFit(const uint8_t* data, size_t size, const google::protobuf::Descriptor* type) {
    const uint8_t* p = data;
    return walk(p, data + size, type, 0, 0);
}

}  // namespace pellwin::packets
