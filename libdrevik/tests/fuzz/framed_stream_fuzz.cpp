// Valid frames with garbage between them, fed in chunks of any size: every
// frame behind an intact marker must come out, whole and in order. Garbage
// never holds a whole marker (that would be a frame of its own).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "streams_service/streamkcp/stream_extract_frame.h"
#include "streams_service/streamkcp/stream_kcp.h"

namespace {

const std::string kMarker = STREAMS_KCP_MARKER;

// Breaks every whole marker inside garbage.
void defuse(std::string& g) {
    for (size_t pos; (pos = g.find(kMarker)) != std::string::npos;) g[pos + 9] = 'x';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string stream;
    std::vector<std::string> frames;
    std::vector<size_t> chunks;
    size_t at = 0;
    auto take = [&](size_t n) {
        n = n > size - at ? size - at : n;
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    };
    // Records: [kind][n] then n bytes. Kind bit 0: frame body or garbage; the
    // other bits give the chunk size used when feeding.
    std::string garbage;  // consecutive pieces are defused together
    while (at + 2 <= size) {
        const uint8_t kind = data[at];
        const size_t n = data[at + 1];
        at += 2;
        std::string bytes = take(n);
        chunks.push_back(1 + (kind >> 1));
        if (kind & 1) {
            garbage += bytes;
            continue;
        }
        defuse(garbage);
        stream += garbage;
        garbage.clear();
        uint32_t len = static_cast<uint32_t>(bytes.size());
        stream += kMarker + std::string(reinterpret_cast<const char*>(&len), 4) + bytes;
        frames.push_back(bytes);
    }
    defuse(garbage);
    stream += garbage;
    stream_exframe_s* ex = stream_exframe_open(1 << 20);
    stream_exframe_set_syncflag(ex, reinterpret_cast<const uint8_t*>(kMarker.data()), 10);
    std::vector<std::string> got;
    size_t pos = 0, c = 0;
    while (pos < stream.size()) {
        size_t n = chunks.empty() ? stream.size() : chunks[c++ % chunks.size()];
        n = n > stream.size() - pos ? stream.size() - pos : n;
        stream_exframe_deal_streamdata(ex, stream.data() + pos, static_cast<int>(n));
        pos += n;
        uint32_t len = 0;
        while (char* body = stream_exframe_data_peek(ex, &len)) {
            got.emplace_back(body, len);
            stream_exframe_pop(ex);
        }
    }
    stream_exframe_close(ex);
    // Garbage may end in the start of a marker and a frame behind it has its
    // own marker, so nothing may be lost; garbage that reads as a frame start
    // cannot occur (defused), so nothing may be added either.
    if (got != frames) std::abort();
    return 0;
}
