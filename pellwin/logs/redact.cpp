#include "logs/redact.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <vector>

namespace pellwin::logs {

const char kRedacted[] = "[redacted]";

namespace {

const char* const kSecretNames[] = {
    "pass",          "password",         "user_pass",      "seelog_pass",  "signkey",
    "did_signkey",   "sign_key",         "session_key",    "access_signkey", "access_token",
    "client_seckey", "access_keysecret", "security_token", "dec_key",      "private_config",
};

bool equalFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Walks with an explicit stack: nesting depth is the sender's choice.
// Deeper documents are refused: writing them back out recurses.
constexpr size_t kMaxDepth = 256;

bool redact(rapidjson::Value& root, rapidjson::Document::AllocatorType& alloc) {
    std::vector<std::pair<rapidjson::Value*, size_t>> todo{{&root, 0}};
    while (!todo.empty()) {
        auto [v, depth] = todo.back();
        todo.pop_back();
        if (depth > kMaxDepth) return false;
        if (v->IsObject()) {
            for (auto& m : v->GetObject()) {
                if (IsSecretKey(std::string_view(m.name.GetString(), m.name.GetStringLength()))) {
                    m.value.SetString(kRedacted, alloc);
                } else {
                    todo.push_back({&m.value, depth + 1});
                }
            }
        } else if (v->IsArray()) {
            for (auto& e : v->GetArray()) todo.push_back({&e, depth + 1});
        }
    }
    return true;
}

}  // namespace

bool IsSecretKey(std::string_view name) {
    for (const char* s : kSecretNames)
        if (equalFold(name, s)) return true;
    return false;
}

bool RedactJson(std::string_view json, std::string& out) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError()) return false;
    if (!redact(doc, doc.GetAllocator())) return false;
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    doc.Accept(w);
    out.assign(buf.GetString(), buf.GetSize());
    return true;
}

}  // namespace pellwin::logs
