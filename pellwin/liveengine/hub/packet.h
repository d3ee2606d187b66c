// One published media or data message, made once and shared by every
// viewer's queue: never copied on the way out. A body is either whole, or
// scattered: small side bytes of the engine's own (tag headers, length
// prefixes) between views into a camera's buffer that the packet keeps
// alive.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "baselib/common/bytes.h"

namespace pellwin::liveengine::hub {

constexpr uint8_t kTypeAudio = 8;
constexpr uint8_t kTypeVideo = 9;
constexpr uint8_t kTypeData = 18;

// Bytes owned elsewhere, seen through a view and kept alive by `owner`.
struct SharedBytes {
    std::shared_ptr<const void> owner;
    const uint8_t* data = nullptr;
    size_t size = 0;

    // Moves the bytes into a holder of their own; they are not copied.
    static SharedBytes Own(Bytes bytes);
    // Part of the same bytes, clamped to them; same owner.
    SharedBytes Sub(size_t offset, size_t n = SIZE_MAX) const;
    bool empty() const { return size == 0; }
};

struct Piece {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

struct Packet {
    uint8_t typeId = 0;
    uint32_t timestamp = 0;  // ms, as published
    // The whole FLV tag body; with pieces, the side bytes they point into.
    Bytes body;
    std::vector<Piece> pieces;         // a scattered body, in order
    std::shared_ptr<const void> keep;  // what the pieces view
    bool keyFrame = false;        // video: a key frame (sequence headers too)
    bool sequenceHeader = false;  // AVC/HEVC decoder configuration or AAC AudioSpecificConfig

    size_t Size() const;
    template <typename F>
    void ForEach(F&& f) const {
        if (pieces.empty()) {
            if (!body.empty()) f(body.data(), body.size());
            return;
        }
        for (const auto& p : pieces) f(p.data, p.size);
    }
    // The body in one buffer (checks and statistics, not the send path).
    Bytes Flat() const;
};

using PacketPtr = std::shared_ptr<const Packet>;

// Reads the flags from the FLV tag body of an audio (8), video (9) or data
// (18) message.
PacketPtr MakePacket(uint8_t typeId, uint32_t timestamp, Bytes body);

// A tag body made of side bytes and views, made into a packet at the end.
class ScatterBody {
public:
    void Side(std::initializer_list<uint8_t> bytes) { Side(bytes.begin(), bytes.size()); }
    void Side(const uint8_t* data, size_t n);
    void View(const uint8_t* data, size_t n);
    size_t Size() const { return size_; }
    PacketPtr Make(uint8_t typeId, uint32_t timestamp, std::shared_ptr<const void> keep, bool keyFrame,
                   bool sequenceHeader) &&;

private:
    struct Ref {
        bool side = false;
        size_t offset = 0;  // into side_
        const uint8_t* data = nullptr;
        size_t size = 0;
    };
    Bytes side_;
    std::vector<Ref> refs_;
    size_t size_ = 0;
};

// Codec names of an FLV tag body ("h264", "hevc", "aac", ...; empty when
// unknown).
std::string VideoCodecName(const Bytes& body);
std::string AudioCodecName(const Bytes& body);

}  // namespace pellwin::liveengine::hub
