#include "pbjson/parsedoc.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "pbjson/depthlimit.h"

namespace pellwin::pbjson {

Status ParseJsonDocument(std::string_view json, rapidjson::Document& doc, int maxDepth) {
    rapidjson::MemoryStream ms(json.data(), json.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(ms);
    rapidjson::Reader reader;
    DepthLimit limit(doc, maxDepth);
    bool tooDeep = false;
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document&) {
        constexpr unsigned kFlags =
            rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
        result = reader.Parse<kFlags>(in, limit);
        tooDeep = limit.TooDeep();
        return !result.IsError();
    };
    doc.Populate(generate);
    if (tooDeep) return Error::Format("json: nesting deeper than %d", maxDepth);
    if (result.IsError()) {
        // The reader's own words for a number it finds too big itself.
        const auto code = limit.NumberTooBig() ? rapidjson::kParseErrorNumberTooBig : result.Code();
        return Error::Format("json: %s at offset %d", rapidjson::GetParseError_En(code),
                             static_cast<int64_t>(result.Offset()));
    }
    return Ok();
}

const char* JsonKindOf(const rapidjson::Value& v) {
    if (v.IsNull()) return "null";
    if (v.IsBool()) return "bool";
    if (v.IsNumber()) return "number";
    if (v.IsString()) return "string";
    if (v.IsArray()) return "array";
    return "object";
}

}  // namespace pellwin::pbjson
