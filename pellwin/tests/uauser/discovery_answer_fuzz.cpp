// The answer parser on outside bytes: the first byte picks where they go
// (a whole datagram; the skill field of a sealed answer; the answer's
// protobuf payload), so the deeper forms are reached without the key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Discovery.pb.h"
#include "base/common/common.pb.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/defaultkey.h"
#include "uauser/discovery.h"
#include "uauser/skill.h"

namespace {

pellwin::Bytes sealed(const pellwin::Bytes& payload) {
    pellwin::packets::CmdPacket c;
    c.protoType = pellwin::packets::kProtoDatagram;
    c.MessageType = pellwin::packets::kTypePBBin;
    c.Flag = pellwin::packets::kFlagPlain;
    c.AutoCrypt = true;
    c.Key = pellwin::packets::DefaultKey();
    c.CmdID = pellwin::uauser::kDiscoveryCmdID;
    c.RPCType = pellwin::packets::kRPCAnswer;
    c.EncType = 3;
    c.Payload = payload;
    auto f = c.Pack();
    return f.ok() ? f.value() : pellwin::Bytes();
}

void check(const pellwin::Bytes& datagram) {
    auto d = pellwin::uauser::ReadDiscoveryAnswer(datagram.data(), datagram.size(), "192.168.9.2");
    if (!d.ok()) return;
    if (d.value().Ipaddr != "192.168.9.2") std::abort();
    if (d.value().SkillConfRec) {
        common::SkillConf back;
        if (!back.ParseFromString(d.value().SkillConfWire)) std::abort();
        if (d.value().SkillConfJson != d.value().Skill) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const pellwin::Bytes rest(data + 1, data + size);
    switch (data[0] % 3) {
        case 0:
            check(rest);
            break;
        case 1: {
            Discovery::Resp r;
            r.set_did("F");
            r.set_skill(std::string(rest.begin(), rest.end()));
            std::string wire;
            if (!r.SerializeToString(&wire)) return 0;
            check(sealed(pellwin::Bytes(wire.begin(), wire.end())));
            auto s = pellwin::uauser::ReadSkill(r.skill());
            if (s.ok() && s.value().text.size() > pellwin::uauser::kSkillUnpackLimit && s.value().text != r.skill())
                std::abort();
            break;
        }
        default:
            check(sealed(rest));
    }
    return 0;
}
