#include "http_json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>


namespace fake_http {

JsonDoc parseJson(const std::string& text) {
    auto doc = std::make_shared<rapidjson::Document>();
    doc->Parse(text.data(), text.size());
    if (doc->HasParseError()) return nullptr;
    return doc;
}

std::string writeCompact(const rapidjson::Value& value) {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    value.Accept(writer);
    return std::string(out.GetString(), out.GetSize());
}

std::string stringMember(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return {};
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

std::optional<int64_t> intMember(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return std::nullopt;
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return std::nullopt;
    if (it->value.IsInt64()) return it->value.GetInt64();
    // Whole numbers written as doubles (19.0) count.
    if (it->value.IsDouble()) {
        const double d = it->value.GetDouble();
        if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<int64_t>(d)))
            return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

std::optional<uint64_t> uintMember(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return std::nullopt;
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsUint64()) return std::nullopt;
    return it->value.GetUint64();
}

namespace {

void writeResult(rapidjson::Writer<rapidjson::StringBuffer>& w, int result, ResultForm form) {
    if (form == ResultForm::Number) {
        w.Key("result");
        w.Int(result);
    } else if (form == ResultForm::String) {
        w.Key("result");
        w.String(std::to_string(result));
    }
}

void writeBody(rapidjson::Writer<rapidjson::StringBuffer>& w, const std::string& bodyJson) {
    w.Key("body");
    if (bodyJson.empty()) w.Null();
    else w.RawValue(bodyJson.data(), bodyJson.size(), rapidjson::kObjectType);
}

// Outside strings JSON has none of these characters, so every one in the
// text is a string's and its escape means the same.
std::string escapeMarkup(const char* text, size_t size) {
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        switch (text[i]) {
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default: out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string envelope(int result, const std::string& errorMsg, const std::string& bodyJson, ResultForm form,
                     EnvelopeForm keys) {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    w.StartObject();
    if (keys == EnvelopeForm::ResultFirst) {
        writeResult(w, result, form);
        w.Key("reqid");
        w.String("");
        w.Key("errorMsg");
        w.String(errorMsg);
        writeBody(w, bodyJson);
        w.EndObject();
        return std::string(out.GetString(), out.GetSize());
    }
    const bool failed = form != ResultForm::Missing && result != 0;
    if (failed) {
        w.Key("body");
        w.String("");
    } else {
        writeBody(w, bodyJson);
    }
    w.Key("errorMsg");
    w.String(errorMsg);
    w.Key("reqid");
    w.String("");
    writeResult(w, result, form);
    w.EndObject();
    return escapeMarkup(out.GetString(), out.GetSize());
}

std::string jsonString(const JsonDoc& doc, const char* key) { return doc ? stringMember(*doc, key) : std::string(); }

bool allMembersAreStrings(const JsonDoc& doc) {
    if (!doc || !doc->IsObject()) return false;
    for (auto it = doc->MemberBegin(); it != doc->MemberEnd(); ++it)
        if (!it->value.IsString()) return false;
    return true;
}

std::vector<std::string> memberNames(const JsonDoc& doc) {
    std::vector<std::string> names;
    if (!doc || !doc->IsObject()) return names;
    for (auto it = doc->MemberBegin(); it != doc->MemberEnd(); ++it)
        names.emplace_back(it->name.GetString(), it->name.GetStringLength());
    return names;
}

}  // namespace fake_http
