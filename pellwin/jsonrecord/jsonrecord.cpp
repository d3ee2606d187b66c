#include "jsonrecord/jsonrecord.h"

#include <rapidjson/writer.h>

#include <cctype>

#include "baselib/common/format.h"
#include "pbjson/parsedoc.h"

namespace pellwin::jsonrecord {

const char* KindOf(const Value& v) { return pbjson::JsonKindOf(v); }

namespace {

std::string numberText(const Value& v) {
    if (v.IsInt64()) return Sprintf("%d", v.GetInt64());
    if (v.IsUint64()) return Sprintf("%d", v.GetUint64());
    return Sprintf("%v", v.GetDouble());
}

}  // namespace

Error TypeError(const Value& v, const std::string& where, const char* type) {
    const std::string kind = v.IsNumber() ? "number " + numberText(v) : std::string(KindOf(v));
    if (where.empty()) return Error::Format("json: cannot unmarshal %s into value of type %s", kind, type);
    return Error::Format("json: cannot unmarshal %s into field %s of type %s", kind, where, type);
}

bool KeyEquals(const char* a, const char* b, bool foldCase) {
    for (; *a && *b; ++a, ++b) {
        const auto x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x == y) continue;
        if (!foldCase || std::tolower(x) != std::tolower(y)) return false;
    }
    return *a == *b;
}

Status ReadRaw(const Value& v, RawJson& out) {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    // The document passed the depth limit, so writing it back recurses a
    // bounded number of levels.
    v.Accept(w);
    out.text.assign(buf.GetString(), buf.GetSize());
    return Ok();
}

Status WriteRaw(const RawJson& raw, Writer& w) {
    rapidjson::Document doc;
    auto st = ParseText(raw.text, doc);
    if (!st) return st;
    doc.Accept(w);
    return Ok();
}

Status ParseText(std::string_view text, rapidjson::Document& doc) {
    return pbjson::ParseJsonDocument(text, doc, kMaxDepth);
}

std::string Finish(rapidjson::StringBuffer& buf) { return std::string(buf.GetString(), buf.GetSize()); }

}  // namespace pellwin::jsonrecord
