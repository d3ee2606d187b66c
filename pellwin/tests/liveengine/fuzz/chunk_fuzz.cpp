// The chunk-stream reader with the AMF0 decoder on its command and data
// messages, fed the input in chunks whose sizes come from the input.
#include <cstdint>
#include <cstdlib>

#include "liveengine/rtmp/amf0.h"
#include "liveengine/rtmp/chunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin::liveengine;
    rtmp::ChunkReader reader;
    std::vector<rtmp::Message> msgs;
    size_t pos = 0;
    while (pos < size) {
        size_t n = 1 + data[pos] % 200;
        ++pos;
        if (n > size - pos) n = size - pos;
        if (!reader.Feed(data + pos, n, msgs).ok()) return 0;
        pos += n;
        for (const auto& m : msgs) {
            if (m.typeId == rtmp::kCommandAmf0 || m.typeId == rtmp::kDataAmf0)
                (void)amf0::DecodeAll(m.payload.data(), m.payload.size());
        }
        msgs.clear();
        // Never more than one chunk waits: a header and a slice of at most
        // the largest message.
        if (reader.Buffered() > 18 + (8u << 20)) std::abort();
    }
    return 0;
}
