// The four forms of a discovery answer's capability description: short
// text, gzip'd text, the packed record pair, JSON text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "uauser/deviceinfo.h"

namespace pellwin::uauser {

// Unpacking stops here: a few bytes of gzip can stand for gigabytes.
constexpr size_t kSkillUnpackLimit = 256 * 1024;

struct SkillForm {
    std::string text;
    std::vector<CmdInfo> cmds;
    // The packed form only.
    std::shared_ptr<const common::SkillConf> conf;
    std::string wire;
};

// The description as text; an error only for a packed form that cannot be
// read, which drops the whole answer.
Result<SkillForm> ReadSkill(const std::string& skill);

// The packed form's pair made into one record: events, cloud events and
// data points of the data-point part replace those of the configuration.
common::SkillConf MergeSkill(const common::SkillDp& dp, common::SkillConf conf);

// gzip'd bytes unpacked, or nothing when they do not unpack within `limit`.
bool Gunzip(const std::string& in, size_t limit, std::string& out);

}  // namespace pellwin::uauser
