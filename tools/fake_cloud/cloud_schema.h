#pragma once
// The JSON members each route of the fake cloud accepts, with their types:
// a request with a member of another type, an unknown member or a missing
// required one is refused.
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace fake_cloud {

enum class JsonType { String, Integer, Bool, Array, Object };

struct Member {
    const char* name;
    JsonType type;
    bool required;
};

// The members of a route; empty for an unknown route.
const std::vector<Member>& membersOf(const std::string& route);
// "" when `body` fits; else what is wrong, by member name.
std::string checkMembers(const rapidjson::Value& body, const std::vector<Member>& members);

}  // namespace fake_cloud
