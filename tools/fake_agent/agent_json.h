#pragma once
// JSON pieces of the fake agent: parsing what arrives, writing the reply
// envelope and the messages it pushes.
#include <cstdint>
#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "agent_records.h"

namespace fake_agent {

// Null when the text is not JSON.
JsonDoc parseJson(const std::string& text);
std::string writeCompact(const rapidjson::Value& value);

// Member of an object: "" / nullopt when absent or of another type.
std::string stringMember(const rapidjson::Value& object, const char* key);
std::optional<int64_t> intMember(const rapidjson::Value& object, const char* key);
std::optional<uint64_t> uintMember(const rapidjson::Value& object, const char* key);

enum class ResultForm { Number, Missing, String };
// {"result", "reqid", "errorMsg", "body"}; an empty body text writes null.
std::string envelope(int result, const std::string& errorMsg, const std::string& bodyJson,
                     ResultForm form = ResultForm::Number);

}  // namespace fake_agent
