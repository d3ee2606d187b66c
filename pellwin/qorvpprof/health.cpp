#include "qorvpprof/health.h"

#include "qorvpprof/jsonpage.h"

namespace pellwin::qorvpprof {

namespace {

void putText(PageWriter& w, const char* key, const std::string& v) {
    w.Key(key);
    w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
}

}  // namespace

std::string HealthRespJson(const HealthResp& r) {
    rapidjson::StringBuffer buf;
    PageWriter w(buf);
    IndentPage(w);
    w.StartObject();
    w.Key("result");
    w.Int64(r.Result);
    putText(w, "error_msg", r.ErrorMsg);
    w.Key("items");
    w.StartArray();
    for (const auto& item : r.Items) {
        w.StartObject();
        putText(w, "name", item.Name);
        w.Key("result");
        w.Int64(item.Result);
        putText(w, "error_msg", item.ErrorMsg);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return PageText(buf);
}

}  // namespace pellwin::qorvpprof
