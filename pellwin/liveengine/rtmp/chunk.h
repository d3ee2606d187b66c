// The RTMP chunk stream: messages cut into chunks with basic headers of 1
// to 3 bytes, message headers of types 0 to 3 and extended timestamps, with
// state kept per chunk stream. The reader is fed bytes and hands out whole
// messages; the writer makes the per-connection chunk headers that go in
// front of each slice of a (shared) message body.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::liveengine::rtmp {

// Message type ids.
constexpr uint8_t kSetChunkSize = 1;
constexpr uint8_t kAbort = 2;
constexpr uint8_t kAck = 3;
constexpr uint8_t kUserControl = 4;
constexpr uint8_t kWindowAckSize = 5;
constexpr uint8_t kSetPeerBandwidth = 6;
constexpr uint8_t kAudio = 8;
constexpr uint8_t kVideo = 9;
constexpr uint8_t kDataAmf0 = 18;
constexpr uint8_t kCommandAmf0 = 20;

constexpr size_t kDefaultChunkSize = 128;
constexpr size_t kOutChunkSize = 4096;

struct Message {
    uint32_t csid = 0;
    uint32_t timestamp = 0;  // absolute, ms
    uint8_t typeId = 0;
    uint32_t streamId = 0;
    Bytes payload;
};

struct ChunkLimits {
    size_t maxMessage = 8u << 20;
    size_t maxChunkSize = 16u << 20;
    size_t maxChunkStreams = 64;
};

class ChunkReader {
public:
    explicit ChunkReader(ChunkLimits limits = {}) : limits_(limits) {}

    // Takes bytes and appends every message they complete. The peer's
    // SetChunkSize is applied here, between two chunks. An error means the
    // stream is broken: the connection closes.
    Status Feed(const uint8_t* data, size_t n, std::vector<Message>& out);
    size_t ChunkSize() const { return chunkSize_; }
    // Bytes buffered waiting for the rest of a chunk.
    size_t Buffered() const { return buf_.size() - pos_; }

private:
    struct Stream {
        uint32_t timestamp = 0;
        uint32_t delta = 0;
        uint32_t length = 0;
        uint8_t typeId = 0;
        uint32_t streamId = 0;
        bool extended = false;
        bool started = false;  // a header of type 0 set it up
        Bytes payload;         // the message being gathered
    };
    // One chunk from the buffer: 1 done, 0 more bytes needed.
    Result<int> one(std::vector<Message>& out);

    ChunkLimits limits_;
    size_t chunkSize_ = kDefaultChunkSize;
    std::map<uint32_t, Stream> streams_;
    Bytes buf_;
    size_t pos_ = 0;
};

// The chunk headers of one outgoing message: headers[i] goes in front of
// the i-th slice of chunkSize bytes of the body (type 0 first, type 3 after).
std::vector<Bytes> ChunkHeaders(uint32_t csid, uint32_t timestamp, uint8_t typeId, uint32_t streamId,
                                size_t length, size_t chunkSize = kOutChunkSize);
// The whole message, headers and body, in one buffer (control and command
// messages).
Bytes ChunkMessage(uint32_t csid, uint32_t timestamp, uint8_t typeId, uint32_t streamId, const Bytes& body,
                   size_t chunkSize = kOutChunkSize);

}  // namespace pellwin::liveengine::rtmp
