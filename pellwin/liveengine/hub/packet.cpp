#include "liveengine/hub/packet.h"

namespace pellwin::liveengine::hub {
namespace {

constexpr uint8_t kAvc = 7;
constexpr uint8_t kHevc = 12;
constexpr uint8_t kAac = 10;

}  // namespace

PacketPtr MakePacket(uint8_t typeId, uint32_t timestamp, Bytes body) {
    auto p = std::make_shared<Packet>();
    p->typeId = typeId;
    p->timestamp = timestamp;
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
