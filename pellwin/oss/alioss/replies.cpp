#include "oss/alioss/replies.h"

#include <rapidjson/document.h>

#include <cctype>
#include <ctime>

namespace pellwin::oss::alioss {

std::optional<int64_t> ParseRfc3339(std::string_view s) {
    // yyyy-mm-ddThh:mm:ss[.frac](Z|±hh:mm)
    auto num = [&](size_t at, size_t n) -> int {
        if (at + n > s.size()) return -1;
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    const int year = num(0, 4), mon = num(5, 2), day = num(8, 2), hour = num(11, 2), min = num(14, 2), sec = num(17, 2);
    if (year < 1970 || mon < 1 || mon > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || min < 0 || min > 59 ||
        sec < 0 || sec > 60)
        return std::nullopt;
    size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        if (i == start) return std::nullopt;
    }
    int offset = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z') && i + 1 == s.size()) {
        offset = 0;
    } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
        const int oh = num(i + 1, 2), om = num(i + 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
        offset = (s[i] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    return static_cast<int64_t>(timegm(&tm)) - offset;
}

Result<core::STSCredential> ParseAssumeRoleAnswer(std::string_view json) {
    rapidjson::Document doc;
    if (Status st = core::ParseJsonLimited(json, doc); !st) return st.error();
    if (!doc.IsObject()) return Error("sts: answer is no object");
    auto it = doc.FindMember("Credentials");
    if (it == doc.MemberEnd() || !it->value.IsObject()) return Error("sts: answer without Credentials");
    const rapidjson::Value& c = it->value;
    core::STSCredential cred;
    cred.AccessID = core::JsonText(c, "AccessKeyId");
    cred.AccessKey = core::JsonText(c, "AccessKeySecret");
    cred.Token = core::JsonText(c, "SecurityToken");
    if (cred.AccessID.empty() || cred.AccessKey.empty() || cred.Token.empty())
        return Error("sts: answer without key id, secret or token");
    const std::string expiration = core::JsonText(c, "Expiration");
    auto at = ParseRfc3339(expiration);
    if (!at) return Error::Format("sts: bad expiration time \"%s\"", expiration.substr(0, 64));
    cred.ExpiredTime = *at;
    return cred;
}

Error StsFailure(int status, std::string_view json) {
    rapidjson::Document doc;
    std::string code, message;
    if (core::ParseJsonLimited(json, doc).ok() && doc.IsObject()) {
        code = core::JsonText(doc, "Code");
        message = core::JsonText(doc, "Message");
    }
    return Error::Format("sts: service error: status %d, code %s, message \"%s\"", status, code, message);
}

}  // namespace pellwin::oss::alioss
