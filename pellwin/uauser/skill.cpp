#include "uauser/skill.h"

#include <zlib.h>

#include "pbjson/encode.h"
#include "pbjson/wire.h"

namespace pellwin::uauser {
namespace {

constexpr size_t kShortText = 11;

bool startsWith(const std::string& s, unsigned char a, unsigned char b) {
    return s.size() >= 2 && static_cast<unsigned char>(s[0]) == a && static_cast<unsigned char>(s[1]) == b;
}

Result<SkillForm> readPacked(const std::string& skill) {
    if (skill.size() < 4) return Error("skill: packed form without its length");
    const int16_t n = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(skill[2]) << 8 |
                                                                 static_cast<unsigned char>(skill[3])));
    if (n < 0) return Error::Format("skill: negative length %d", n);
    if (static_cast<size_t>(n) > skill.size() - 4)
        return Error::Format("skill: length %d beyond the %d bytes that follow", n, skill.size() - 4);
    const auto* data = reinterpret_cast<const uint8_t*>(skill.data());
    common::SkillDp dp;
    if (auto st = pbjson::DecodeWire(data + 4, static_cast<size_t>(n), dp); !st)
        return Error::Format("skill: SkillDp, %s", st.error());
    common::SkillConf conf;
    const size_t rest = 4 + static_cast<size_t>(n);
    if (auto st = pbjson::DecodeWire(data + rest, skill.size() - rest, conf); !st)
        return Error::Format("skill: SkillConf, %s", st.error());
    auto merged = std::make_shared<common::SkillConf>(MergeSkill(dp, std::move(conf)));
    SkillForm f;
    if (auto st = pbjson::EncodeWire(*merged, f.wire); !st) return Error::Format("skill: %s", st.error());
    auto json = pbjson::ToJson(*merged);
    if (!json.ok()) return Error::Format("skill: %s", json.error());
    f.text = std::move(json.value());
    for (const auto& c : merged->support_cmds()) f.cmds.push_back(CmdInfo{c.class_code(), {c.cmds().begin(), c.cmds().end()}});
    f.conf = std::move(merged);
    return f;
}

}  // namespace

common::SkillConf MergeSkill(const common::SkillDp& dp, common::SkillConf conf) {
    auto* base = conf.mutable_base();
    *base->mutable_events() = dp.events();
    *base->mutable_cloud_events() = dp.cloud_events();
    *conf.mutable_dpids() = dp.dpids();
    return conf;
}

bool Gunzip(const std::string& in, size_t limit, std::string& out) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    out.clear();
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buf, sizeof buf - z.avail_out);
        if (out.size() > limit) {
            rc = Z_MEM_ERROR;
            break;
        }
        // No progress and no end: the input stopped in the middle.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            rc = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) out.clear();
    return rc == Z_STREAM_END;
}

Result<SkillForm> ReadSkill(const std::string& skill) {
    SkillForm f;
    if (skill.size() < kShortText) {
        f.text = skill;
        return f;
    }
    if (startsWith(skill, 0x1F, 0x8B)) {
        if (!Gunzip(skill, kSkillUnpackLimit, f.text)) f.text = skill;
        return f;
    }
    if (startsWith(skill, 0x55, 0xAA)) return readPacked(skill);
    // JSON text of a configuration, taken as it is even when it does not parse.
    f.text = skill;
    return f;
}

}  // namespace pellwin::uauser
