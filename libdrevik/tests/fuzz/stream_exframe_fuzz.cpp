// Random bytes in random chunks into the frame extractor: it must stay
// consistent, allocate within its maximum and free everything on close.
#include <cstddef>
#include <cstdint>

#include "streams_service/streamkcp/stream_extract_frame.h"
#include "streams_service/streamkcp/stream_kcp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the maximum body length: small, medium or the default budget.
    const uint32_t maxes[] = {64, 65536, 1 << 20};
    stream_exframe_s* ex = stream_exframe_open(maxes[data[0] % 3]);
    const uint8_t* marker = reinterpret_cast<const uint8_t*>(STREAMS_KCP_MARKER);
    stream_exframe_set_syncflag(ex, marker, STREAMS_KCP_MARKER_LEN);
    size_t at = 1;
    while (at < size) {
        // Chunk length from the data itself, 1..32 bytes.
        size_t chunk = 1 + data[at] % 32;
        ++at;
        if (chunk > size - at) chunk = size - at;
        if (chunk == 0) break;
        stream_exframe_deal_streamdata(ex, reinterpret_cast<const char*>(data + at), static_cast<int>(chunk));
        at += chunk;
        uint32_t len = 0;
        while (stream_exframe_data_peek(ex, &len) != nullptr) stream_exframe_pop(ex);
    }
    stream_exframe_close(ex);
    return 0;
}
