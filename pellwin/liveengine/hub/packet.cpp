/*
 * Builds the immutable packets that the subscribers' queues share. MakePacket takes a whole body
 * and reads its flags from the first bytes, while ScatterBody collects copied side bytes and
 * uncopied views and turns them into pieces with flags given by the caller. Size and Flat give the
 * same answer for both forms.
 */
#include "liveengine/hub/packet.h"

#include <algorithm>

namespace pellwin::liveengine::hub {
namespace {

constexpr uint8_t kAvc = 7;
constexpr uint8_t kHevc = 12;
constexpr uint8_t kAac = 10;

}  // namespace

// Data and size are read from the holder after the move, so they describe the bytes at their final
// address, and before the holder itself is given away.
SharedBytes SharedBytes::Own(Bytes bytes) {
    auto holder = std::make_shared<const Bytes>(std::move(bytes));
    SharedBytes s;
    s.data = holder->data();
    s.size = holder->size();
    s.owner = std::move(holder);
    return s;
}

// The offset is clamped first, so the subtraction cannot wrap. Of 10 bytes, offset 8 with n 5
// gives 2 bytes, and offset 12 gives an empty view.
SharedBytes SharedBytes::Sub(size_t offset, size_t n) const {
    SharedBytes s;
    s.owner = owner;
    offset = std::min(offset, size);
    s.data = data + offset;
    s.size = std::min(n, size - offset);
    return s;
}

size_t Packet::Size() const {
    // With pieces, the body holds just the side bytes, so its size would leave out the views.
    if (pieces.empty()) return body.size();
    size_t n = 0;
    for (const auto& p : pieces) n += p.size;
    return n;
}

Bytes Packet::Flat() const {
    Bytes out;
    out.reserve(Size());
    ForEach([&](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

PacketPtr MakePacket(uint8_t typeId, uint32_t timestamp, Bytes body) {
    auto p = std::make_shared<Packet>();
    p->typeId = typeId;
    p->timestamp = timestamp;
    // The high four bits of the first byte are the frame type, the low four the codec. A body
    // starting 0x17 0x00 is an AVC key frame by its first byte and a sequence header by its
    // second.
    if (typeId == kTypeVideo && !body.empty()) {
        p->keyFrame = (body[0] >> 4) == 1;
        uint8_t codec = body[0] & 0x0F;
        p->sequenceHeader = (codec == kAvc || codec == kHevc) && body.size() > 1 && body[1] == 0;
    } else if (typeId == kTypeAudio && body.size() > 1) {
        p->sequenceHeader = (body[0] >> 4) == kAac && body[1] == 0;
    }
    p->body = std::move(body);
    return p;
}

void ScatterBody::Side(const uint8_t* data, size_t n) {
    if (n == 0) return;
    // Side bytes that follow each other become one piece: a 4-byte length right after a tag header
    // extends the header's piece.
    if (!refs_.empty() && refs_.back().side) {
        refs_.back().size += n;
    } else {
        // An offset is kept instead of a pointer, because side_ may reallocate as it grows.
        refs_.push_back(Ref{true, side_.size(), nullptr, n});
    }
    side_.insert(side_.end(), data, data + n);
    size_ += n;
}

void ScatterBody::View(const uint8_t* data, size_t n) {
    if (n == 0) return;
    refs_.push_back(Ref{false, 0, data, n});
    size_ += n;
}

// Uses the builder up. The packet holds `keep` for as long as it lives, so `keep` must own the
// viewed bytes, or be null when they outlive the packet by themselves.
PacketPtr ScatterBody::Make(uint8_t typeId, uint32_t timestamp, std::shared_ptr<const void> keep, bool keyFrame,
                            bool sequenceHeader) && {
    auto p = std::make_shared<Packet>();
    p->typeId = typeId;
    p->timestamp = timestamp;
    p->keyFrame = keyFrame;
    p->sequenceHeader = sequenceHeader;
    p->keep = std::move(keep);
    // The side bytes move into the packet first: the pieces point into
    // their final place.
    p->body = std::move(side_);
    p->pieces.reserve(refs_.size());
    for (const auto& r : refs_) p->pieces.push_back(Piece{r.side ? p->body.data() + r.offset : r.data, r.size});
    return p;
}

std::string VideoCodecName(const Bytes& body) {
    if (body.empty()) return "";
    switch (body[0] & 0x0F) {
    case kAvc: return "h264";
    case kHevc: return "hevc";
    default: return "";
    }
}

std::string AudioCodecName(const Bytes& body) {
    if (body.empty()) return "";
    switch (body[0] >> 4) {
    case kAac: return "aac";
    case 7: return "pcma";
    case 8: return "pcmu";
    case 2: return "mp3";
    default: return "";
    }
}

}  // namespace pellwin::liveengine::hub
