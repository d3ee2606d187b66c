#include "cloudaccess/ossconfig.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace pellwin::cloudaccess {
namespace {

struct TextField {
    const char* name;
    std::string OssConfig::*field;
};

const TextField kTextFields[] = {
    {"endpoint", &OssConfig::Endpoint},
    {"access_keyid", &OssConfig::AccessKeyid},
    {"access_keysecret", &OssConfig::AccessKeysecret},
    {"security_token", &OssConfig::SecurityToken},
    {"bucket", &OssConfig::Bucket},
    {"dec_key", &OssConfig::DecKey},
};

}  // namespace

std::string OssConfigToJson(const OssConfig& c) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    if (c.ProviderType != 0) {
        w.Key("provider_type");
        w.Int(c.ProviderType);
    }
    for (const TextField& f : kTextFields) {
        const std::string& v = c.*f.field;
        if (v.empty()) continue;
        w.Key(f.name);
        w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
    }
    w.EndObject();
    return sb.GetString();
}

Result<OssConfig> OssConfigFromJson(std::string_view json) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError())
        return Error::Format("OssConfig: bad JSON: %s", rapidjson::GetParseError_En(doc.GetParseError()));
    if (!doc.IsObject()) return Error("OssConfig: JSON is no object");
    OssConfig c;
    if (auto it = doc.FindMember("provider_type"); it != doc.MemberEnd()) {
        if (!it->value.IsInt()) return Error("OssConfig: provider_type is no 32-bit number");
        c.ProviderType = it->value.GetInt();
    }
    for (const TextField& f : kTextFields) {
        auto it = doc.FindMember(f.name);
        if (it == doc.MemberEnd()) continue;
        if (!it->value.IsString()) return Error::Format("OssConfig: %s is no text", f.name);
        c.*f.field = std::string(it->value.GetString(), it->value.GetStringLength());
    }
    return c;
}

}  // namespace pellwin::cloudaccess
