#include "cloud_schema.h"

#include <map>

namespace fake_cloud {

namespace {

constexpr bool kRequired = true;
constexpr bool kOptional = false;

// The signature members of login, refreshtoken and countrylist.
std::vector<Member> signedWith(std::vector<Member> rest) {
    rest.insert(rest.begin(), {{"client_id", JsonType::String, kRequired},
                               {"req_time", JsonType::Integer, kRequired},
                               {"client_signkey", JsonType::String, kRequired}});
    return rest;
}

bool fits(const rapidjson::Value& v, JsonType type) {
    switch (type) {
    case JsonType::String:
        return v.IsString();
    case JsonType::Integer:
        return v.IsInt64() || v.IsUint64();
    case JsonType::Bool:
        return v.IsBool();
    case JsonType::Array:
        return v.IsArray();
    case JsonType::Object:
        return v.IsObject();
    }
    return false;
}

}  // namespace

const std::vector<Member>& membersOf(const std::string& route) {
    using T = JsonType;
    static const std::map<std::string, std::vector<Member>> table = {
        {"login", signedWith({{"mobile", T::String, kOptional},
                              {"email", T::String, kOptional},
                              {"password", T::String, kRequired},
                              {"country_code", T::String, kRequired},
                              {"login_type", T::Integer, kRequired},
                              {"login_deviceid", T::String, kRequired},
                              {"login_deviceinfo", T::String, kRequired},
                              {"login_lang", T::String, kRequired},
                              {"login_os", T::Integer, kRequired}})},
        {"logout", {{"access_token", T::String, kRequired}}},
        {"refreshtoken", signedWith({{"refresh_token", T::String, kRequired}, {"user_id", T::String, kRequired}})},
        {"countrylist", signedWith({{"page", T::Integer, kRequired},
                                    {"page_size", T::Integer, kRequired},
                                    {"lang", T::String, kOptional}})},
        {"getcountrydomain",
         {{"access_key", T::String, kRequired}, {"req_time", T::Integer, kRequired}, {"access_signkey", T::String, kRequired}}},
        {"dpdevicelist",
         {{"access_token", T::String, kRequired},
          {"page", T::Integer, kRequired},
          {"page_size", T::Integer, kRequired},
          {"get_sub", T::Integer, kRequired},
          {"state", T::Integer, kRequired}}},
        {"devicestatistics", {{"access_token", T::String, kRequired}}},
        {"dpget",
         {{"access_token", T::String, kRequired},
          {"did", T::String, kRequired},
          {"dpid", T::Array, kRequired},
          {"real_time", T::Bool, kRequired}}},
        {"dpset", {{"access_token", T::String, kRequired}, {"dpcmd", T::Object, kRequired}}},
        {"ioteventput",
         {{"did", T::String, kRequired},
          {"slat_signkey", T::String, kRequired},
          {"sdid", T::String, kRequired},
          {"cmd", T::Object, kRequired}}},
    };
    static const std::vector<Member> none;
    auto it = table.find(route);
    return it == table.end() ? none : it->second;
}

std::string checkMembers(const rapidjson::Value& body, const std::vector<Member>& members) {
    if (!body.IsObject()) return "body is not an object";
    for (auto it = body.MemberBegin(); it != body.MemberEnd(); ++it) {
        const std::string name(it->name.GetString(), it->name.GetStringLength());
        const Member* known = nullptr;
        for (const Member& m : members)
            if (name == m.name) known = &m;
        if (!known) return "unknown member " + name;
        if (!fits(it->value, known->type)) return "member " + name + " has the wrong type";
    }
    for (const Member& m : members)
        if (m.required && !body.HasMember(m.name)) return std::string("missing member ") + m.name;
    return {};
}

}  // namespace fake_cloud
