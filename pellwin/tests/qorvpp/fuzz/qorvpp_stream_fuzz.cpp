// A data-point byte stream through the split-and-unpack loop, fed in chunks
// whose sizes the input picks; frames that unpack are packed again.
#include <cstddef>
#include <cstdint>

#include "qorvpp/split.h"

using namespace pellwin;
using namespace pellwin::qorvpp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t chunk = data[0] % 16 + 1;
    SplitStream stream;
    for (size_t pos = 1; pos < size; pos += chunk) {
        size_t n = size - pos < chunk ? size - pos : chunk;
        auto st = stream.Feed(data + pos, n, [](Qorvpp& frame, const Status& unpacked) {
            (void)frame.ToJson();
            if (unpacked.ok()) (void)frame.Pack();
        });
        if (!st.ok()) break;
    }
    Qorvpp check;
    (void)check.CheckPkt(Bytes(data, data + size));
    return 0;
}
