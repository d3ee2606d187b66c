// QerpcCodec: cuts whole qerpc frames out of an event-loop connection's
// input. It peeks before it takes, so a frame that is not complete costs no
// copy and no state; a complete one is taken from the buffer in one step.
#pragma once

#include <optional>

#include "qerpc/packets/fixheader.h"
#include "qerpc/qeloop/inbuffer.h"

namespace pellwin::qerpc {

// One frame, or why there is none: `close` with the reason when the
// connection must end, else the incomplete-frame error (wait for bytes).
struct PktBuffer {
    Bytes frame;
    bool close = false;
    std::optional<Error> err;
};

struct ProtoLength {
    uint64_t length = 0;
    Bytes lengthBytes;
};

class QerpcCodec {
public:
    // First byte, length bytes and body of the next frame, taken from the
    // input. A claimed body above packets::kBodyLimit closes the connection
    // before any of it is buffered.
    PktBuffer ReadPktBuffer(qeloop::Inbound& c) const;
    // The stream readers' check: type in the high nibble, flag in the low.
    static Result<packets::FirstByte> checkFirstByte(uint8_t b) { return packets::checkFirstByte(b); }
    // The varint after the first byte, from peeked bytes: at most 5 of them;
    // one that has not ended by then reads as length 0.
    Result<ProtoLength> readProtoLength(qeloop::Inbound& c) const;
};

}  // namespace pellwin::qerpc
