#include "liveengine/flv/tag.h"

namespace pellwin::liveengine::flv {

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

std::array<uint8_t, kFileHeaderSize + 4> FileHeader(bool audio, bool video) {
    return {'F', 'L', 'V', 1, static_cast<uint8_t>((audio ? 4 : 0) | (video ? 1 : 0)), 0, 0, 0, 9, 0, 0, 0, 0};
}

std::array<uint8_t, kTagHeaderSize> TagHeader(uint8_t type, uint32_t dataSize, uint32_t timestamp) {
    return {type,
            static_cast<uint8_t>(dataSize >> 16),
            static_cast<uint8_t>(dataSize >> 8),
            static_cast<uint8_t>(dataSize),
            static_cast<uint8_t>(timestamp >> 16),
            static_cast<uint8_t>(timestamp >> 8),
            static_cast<uint8_t>(timestamp),
            static_cast<uint8_t>(timestamp >> 24),
            0,
            0,
            0};
}

std::array<uint8_t, 4> PreviousTagSize(uint32_t size) {
    std::array<uint8_t, 4> out{};
    PutBe32(out.data(), size);
    return out;
}

std::array<uint8_t, 5> VideoTagHeader(bool keyFrame, uint8_t codecId, uint8_t packetType) {
    return {static_cast<uint8_t>((keyFrame ? 0x10 : 0x20) | (codecId & 0x0F)), packetType, 0, 0, 0};
}

}  // namespace pellwin::liveengine::flv
