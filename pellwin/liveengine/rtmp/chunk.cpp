#include "liveengine/rtmp/chunk.h"

#include <algorithm>

namespace pellwin::liveengine::rtmp {
namespace {

uint32_t be(const uint8_t* p, int k) {
    uint32_t v = 0;
    for (int i = 0; i < k; ++i) v = v << 8 | p[i];
    return v;
}

void putBe(Bytes& out, uint32_t v, int k) {
    for (int i = k - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void basicHeader(Bytes& out, uint8_t fmt, uint32_t csid) {
    if (csid < 64) {
        out.push_back(static_cast<uint8_t>(fmt << 6 | csid));
    } else if (csid < 320) {
        out.push_back(static_cast<uint8_t>(fmt << 6));
        out.push_back(static_cast<uint8_t>(csid - 64));
    } else {
        out.push_back(static_cast<uint8_t>(fmt << 6 | 1));
        out.push_back(static_cast<uint8_t>((csid - 64) & 0xFF));
        out.push_back(static_cast<uint8_t>((csid - 64) >> 8));
    }
}

constexpr uint32_t kExtended = 0xFFFFFF;

}  // namespace

Status ChunkReader::Feed(const uint8_t* data, size_t n, std::vector<Message>& out) {
    if (pos_ > 0 && pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
    } else if (pos_ > 65536) {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = 0;
    }
    buf_.insert(buf_.end(), data, data + n);
    for (;;) {
        auto r = one(out);
        if (!r) return r.error();
        if (r.value() == 0) return Ok();
    }
}

Result<int> ChunkReader::one(std::vector<Message>& out) {
    const uint8_t* p = buf_.data() + pos_;
    size_t have = buf_.size() - pos_;
    if (have < 1) return 0;
    uint8_t fmt = p[0] >> 6;
    uint32_t csid = p[0] & 0x3F;
    size_t h = 1;
    if (csid == 0) {
        if (have < 2) return 0;
        csid = 64u + p[1];
        h = 2;
    } else if (csid == 1) {
        if (have < 3) return 0;
        csid = 64u + p[1] + (static_cast<uint32_t>(p[2]) << 8);
        h = 3;
    }
    static constexpr size_t kMsgHeader[4] = {11, 7, 3, 0};
    if (have < h + kMsgHeader[fmt]) return 0;
    auto it = streams_.find(csid);
    if (it == streams_.end()) {
        if (fmt != 0) return Error::Format("rtmp: chunk header type %d on unknown chunk stream %d", fmt, csid);
        if (streams_.size() >= limits_.maxChunkStreams)
            return Error::Format("rtmp: more than %d chunk streams", limits_.maxChunkStreams);
        it = streams_.emplace(csid, Stream()).first;
    }
    Stream& s = it->second;
    const uint8_t* m = p + h;
    bool newMessage = s.payload.empty();
    uint32_t tsField = 0;
    Stream next = s;
    next.payload.clear();
    if (fmt <= 2) {
        tsField = be(m, 3);
        next.extended = tsField == kExtended;
    }
    if (fmt <= 1) {
        next.length = be(m + 3, 3);
        next.typeId = m[6];
    }
    if (fmt == 0) next.streamId = m[7] | m[8] << 8 | m[9] << 16 | static_cast<uint32_t>(m[10]) << 24;
    if (fmt != 0 && !s.started) return Error::Format("rtmp: chunk header type %d on unknown chunk stream %d", fmt, csid);
    if (!newMessage && fmt != 3) return Error::Format("rtmp: chunk header type %d inside a message on stream %d", fmt, csid);
    h += kMsgHeader[fmt];
    uint32_t ext = 0;
    if (next.extended) {
        if (have < h + 4) return 0;
        ext = be(p + h, 4);
        h += 4;
    }
    if (next.length > limits_.maxMessage)
        return Error::Format("rtmp: message length %d over %d", next.length, limits_.maxMessage);
    size_t want = std::min(chunkSize_, static_cast<size_t>(next.length) - (newMessage ? 0 : s.payload.size()));
    if (have < h + want) return 0;

    // The chunk is whole: commit the header.
    if (newMessage) {
        uint32_t t = next.extended ? ext : tsField;
        if (fmt == 0) {
            next.timestamp = t;
            next.delta = 0;
        } else if (fmt == 3) {
            next.timestamp = s.timestamp + s.delta;
        } else {
            next.delta = t;
            next.timestamp = s.timestamp + t;
        }
    }
    next.started = true;
    next.payload = std::move(s.payload);
    s = std::move(next);
    s.payload.insert(s.payload.end(), p + h, p + h + want);
    pos_ += h + want;

    if (s.payload.size() < s.length) return 1;
    Message msg;
    msg.csid = csid;
    msg.timestamp = s.timestamp;
    msg.typeId = s.typeId;
    msg.streamId = s.streamId;
    msg.payload = std::move(s.payload);
    s.payload.clear();
    if (msg.typeId == kSetChunkSize) {
        if (msg.payload.size() < 4) return Error("rtmp: short SetChunkSize");
        size_t size = be(msg.payload.data(), 4) & 0x7FFFFFFF;
        if (size == 0 || size > limits_.maxChunkSize)
            return Error::Format("rtmp: chunk size %d outside 1..%d", size, limits_.maxChunkSize);
        chunkSize_ = size;
    }
    out.push_back(std::move(msg));
    return 1;
}

std::vector<Bytes> ChunkHeaders(uint32_t csid, uint32_t timestamp, uint8_t typeId, uint32_t streamId,
                                size_t length, size_t chunkSize) {
    std::vector<Bytes> out;
    const bool ext = timestamp >= kExtended;
    Bytes first;
    basicHeader(first, 0, csid);
    putBe(first, ext ? kExtended : timestamp, 3);
    putBe(first, static_cast<uint32_t>(length), 3);
    first.push_back(typeId);
    for (int i = 0; i < 4; ++i) first.push_back(static_cast<uint8_t>(streamId >> (8 * i)));
    if (ext) putBe(first, timestamp, 4);
    out.push_back(std::move(first));
    for (size_t done = chunkSize; done < length; done += chunkSize) {
        Bytes cont;
        basicHeader(cont, 3, csid);
        if (ext) putBe(cont, timestamp, 4);
        out.push_back(std::move(cont));
    }
    return out;
}

Bytes ChunkMessage(uint32_t csid, uint32_t timestamp, uint8_t typeId, uint32_t streamId, const Bytes& body,
                   size_t chunkSize) {
    auto headers = ChunkHeaders(csid, timestamp, typeId, streamId, body.size(), chunkSize);
    Bytes out;
    for (size_t i = 0; i < headers.size(); ++i) {
        Append(out, headers[i]);
        size_t from = i * chunkSize;
        size_t to = std::min(body.size(), from + chunkSize);
        out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(from),
                   body.begin() + static_cast<std::ptrdiff_t>(to));
    }
    return out;
}

}  // namespace pellwin::liveengine::rtmp
