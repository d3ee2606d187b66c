// Access policies for temporary credentials of provider A.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pellwin::oss::alioss {

// Operator -> condition key -> values, e.g. StringLike -> oss:Prefix -> [...].
using Condition = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

struct Statement {
    std::string Effect;
    std::vector<std::string> Action;
    std::vector<std::string> Resource;
    alioss::Condition Condition;  // left out of the JSON when empty

    Statement& AddAction(const std::vector<std::string>& actions);
    Statement& AddResource(const std::vector<std::string>& resources);
    Statement& AddActionRead();
    Statement& AddActionWrite();
    Statement& AddActionRW();
};

struct Policy {
    std::string Version;
    std::vector<Statement> Statements;

    // Appends an "Allow" statement without condition and returns it.
    Statement& CreateDefStatement();
    // Full access below bucket/parts..., and listing of that directory.
    void AllowDir(const std::string& bucket, const std::vector<std::string>& parts);
    std::string String() const;
};

// "acs:oss:*:*:" + the parts joined with "/" (one trailing "/" dropped) + "/*"
std::string ResourceLimit(const std::vector<std::string>& parts);
// "acs:oss:*:*:<bucket>/*"
std::string ResourceLimitBucket(const std::string& bucket);

}  // namespace pellwin::oss::alioss
