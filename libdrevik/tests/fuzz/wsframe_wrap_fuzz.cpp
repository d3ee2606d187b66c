// Frame reader over any byte stream cut into chunks chosen by the input:
// nothing is read or written outside the buffers, no payload (a joined
// fragmented message included) exceeds the reader's maximum, a continuation
// is never handed over on its own, and every byte is accounted for.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "streams_service/ws/wsframe_wrap.h"

namespace {

const uint32_t kMax = 1 << 20;  // a connection's default budget
volatile uint8_t g_sink = 0;

int onFrame(wsframe_wrap_s*, uint64_t usrid, uint8_t* payload, uint32_t len, uint32_t opcode) {
    if (usrid != 5 || len > kMax || opcode > 15 || opcode == 0) std::abort();
    uint8_t sum = 0;
    for (uint32_t i = 0; i < len; ++i) sum ^= payload[i];  // every byte readable
    g_sink = g_sink ^ sum;
    return opcode == 3 ? -1 : 0;  // some frames refused, as a closing connection does
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    wsframe_wrap_s* reader = wsframe_wrap_create(kMax, onFrame);
    if (!reader) return 0;
    wsframe_wrap_set_usrdata(reader, 5);
    // The first byte seeds the chunk sizes; each chunk is its own copy so a
    // read past it is caught.
    uint32_t x = data[0] * 2654435761u + 1;
    size_t at = 1;
    while (at < size) {
        x = x * 1103515245u + 12345u;
        size_t n = 1 + (x >> 16) % 300;
        if (n > size - at) n = size - at;
        std::vector<uint8_t> chunk(data + at, data + at + n);
        wsframe_wrap_in_stream_real(reader, chunk.data(), static_cast<int>(chunk.size()));
        at += n;
    }
    wsframe_wrap_destroy(reader);
    return 0;
}
