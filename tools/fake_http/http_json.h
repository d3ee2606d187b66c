#pragma once
// JSON pieces of the fake HTTP services: parsing what arrives, writing the
// reply envelope, and checks for tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "http_records.h"

namespace fake_http {

// Null when the text is not JSON.
JsonDoc parseJson(const std::string& text);
std::string writeCompact(const rapidjson::Value& value);

// Member of an object: "" / nullopt when absent or of another type.
std::string stringMember(const rapidjson::Value& object, const char* key);
std::optional<int64_t> intMember(const rapidjson::Value& object, const char* key);
std::optional<uint64_t> uintMember(const rapidjson::Value& object, const char* key);

enum class ResultForm { Number, Missing, String };
// Each fake answers in the form of the service it stands for.
enum class EnvelopeForm {
    // {"result", "reqid", "errorMsg", "body"}; an empty body text writes null.
    ResultFirst,
    // {"body", "errorMsg", "reqid", "result"}: a failure (a result other
    // than 0) has the body "", a success without body text null; "<", ">"
    // and "&" written as \u escapes.
    BodyFirst,
};
std::string envelope(int result, const std::string& errorMsg, const std::string& bodyJson,
                     ResultForm form = ResultForm::Number, EnvelopeForm keys = EnvelopeForm::ResultFirst);

// For tests: string member of a parsed object ("" when absent or not a
// string), whether every member of an object is a string, member names.
std::string jsonString(const JsonDoc& doc, const char* key);
bool allMembersAreStrings(const JsonDoc& doc);
std::vector<std::string> memberNames(const JsonDoc& doc);

}  // namespace fake_http
