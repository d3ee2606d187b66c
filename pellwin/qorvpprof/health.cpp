#include "qorvpprof/health.h"

#include "qorvpprof/jsonpage.h"

namespace pellwin::qorvpprof {

namespace {

// Every key is written here, zero or not, at every depth.
void putText(jsonrecord::Writer& w, const char* key, const std::string& v) {
    w.Key(key);
    w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
}

void putInt(jsonrecord::Writer& w, const char* key, int64_t v) {
    w.Key(key);
    w.Int64(v);
}

}  // namespace

std::string HealthRespJson(const HealthResp& r) {
    rapidjson::StringBuffer buf;
    jsonrecord::Writer w(buf);
    w.SetIndent(' ', 2);
    w.StartObject();
    putInt(w, "result", r.Result);
    putText(w, "error_msg", r.ErrorMsg);
    w.Key("items");
    w.StartArray();
    for (const auto& item : r.Items) {
        w.StartObject();
        putText(w, "name", item.Name);
        putInt(w, "result", item.Result);
        putText(w, "error_msg", item.ErrorMsg);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return PageEscapes(std::string_view(buf.GetString(), buf.GetSize()));
}

}  // namespace pellwin::qorvpprof
