// QerpcCodec over the engine's input buffer, fed the input in chunks whose
// sizes come from the input itself: no crash, and the buffer never holds
// more than one frame's worth beyond a chunk.
#include <cstdint>
#include <cstdlib>

#include "qerpc/packets/readers.h"
#include "qerpc/qerpccodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    qerpc::QerpcCodec codec;
    qeloop::InBuffer in;
    size_t pos = 0;
    while (pos < size) {
        size_t chunk = 1 + data[pos] % 64;
        ++pos;
        if (chunk > size - pos) chunk = size - pos;
        in.Append(data + pos, chunk);
        pos += chunk;
        for (;;) {
            qerpc::PktBuffer pb = codec.ReadPktBuffer(in);
            if (pb.close) return 0;  // the server closes the connection here
            if (pb.err) break;       // incomplete: wait for the next chunk
            BytesReader br(pb.frame);
            (void)packets::ReadTCPPacket(br);
        }
        // Whatever waits is less than one whole frame: a header of at most
        // 6 bytes and a body within the limit.
        if (in.InboundBuffered() > 6 + packets::kBodyLimit) std::abort();
    }
    return 0;
}
