#include "common/app/conflog.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>

#include "jsonrecord/jsonrecord.h"

namespace pellwin::app {

namespace {

bool leftOut(const char* key) {
    for (const char* k : {"private_config", "pass", "password", "seelog_pass"})
        if (std::strcmp(key, k) == 0) return true;
    return false;
}

void strip(rapidjson::Value& v) {
    if (v.IsObject()) {
        for (auto m = v.MemberBegin(); m != v.MemberEnd();) {
            if (leftOut(m->name.GetString())) {
                m = v.EraseMember(m);
            } else {
                strip(m->value);
                ++m;
            }
        }
    } else if (v.IsArray()) {
        for (auto& e : v.GetArray()) strip(e);
    }
}

}  // namespace

std::string ConfLogJson(const svc::MSConfig& conf) {
    svc::MSConfig shown = conf;
    // The private part is dropped below; an empty raw text would not encode.
    shown.PrivateConfig.text = "{}";
    auto text = jsonrecord::EncodeAllFields(shown);
    if (!text) return "{}";
    rapidjson::Document doc;
    if (!jsonrecord::ParseText(text.value(), doc)) return "{}";
    strip(doc);
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    doc.Accept(w);
    return std::string(buf.GetString(), buf.GetSize());
}

}  // namespace pellwin::app
