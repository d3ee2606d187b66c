// Neighbour dump messages from the kernel through the parser.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ostrel/netadapters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Netlink buffers are 4-byte aligned; so is this copy.
    std::vector<uint32_t> aligned((size + 3) / 4 + 1);
    std::memcpy(aligned.data(), data, size);
    netadapter_neighbour_s table[4];
    int count = 0;
    netadapters_parse_neighbours(aligned.data(), size, table, 4, &count);
    return 0;
}
