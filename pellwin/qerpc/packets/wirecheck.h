// A pre-check of protocol-buffer bytes from a peer: every length-delimited
// field must fit inside its enclosing record. The decoder reserves string
// space from the claimed length before it has the bytes, so a few bytes could
// otherwise make it allocate tens of megabytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace google::protobuf {
class Descriptor;
}

namespace pellwin::packets {

bool WireLengthsFit(const uint8_t* data, size_t size, const google::protobuf::Descriptor* type);

}  // namespace pellwin::packets
