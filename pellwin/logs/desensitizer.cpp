#include "logs/desensitizer.h"

#include <arpa/inet.h>
#include <re2/re2.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace pellwin::logs {
namespace {

std::unique_ptr<re2::RE2> compile(const char* pattern) {
    auto re = std::make_unique<re2::RE2>(pattern);
    // The patterns are constants: one that does not compile is a build fault.
    if (!re->ok()) std::abort();
    return re;
}

std::string withoutSeparators(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '-' && c != ' ') out += c;
    return out;
}

bool allOf(const std::string& s, size_t n, bool lowerHex) {
    if (s.size() != n) return false;
    for (char c : s) {
        bool ok = (c >= '0' && c <= '9') || (lowerHex ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z'));
        if (!ok) return false;
    }
    return true;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
        size_t j = s.find(sep, i);
        out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) return out;
        i = j + 1;
    }
}

enum class IpKind { None, V4, V6 };

IpKind parseIp(const std::string& s, in6_addr* v6) {
    in_addr a{};
    if (::inet_pton(AF_INET, s.c_str(), &a) == 1) return IpKind::V4;
    if (::inet_pton(AF_INET6, s.c_str(), v6) == 1) return IN6_IS_ADDR_V4MAPPED(v6) ? IpKind::V4 : IpKind::V6;
    return IpKind::None;
}

}  // namespace

std::string KeepAndStar(const std::string& s, int p, int q) {
    if (p < 0) p = 0;
    if (q < 0) q = 0;
    size_t len = s.size();
    size_t pp = static_cast<size_t>(p), qq = static_cast<size_t>(q);
    if (pp + qq >= len) return s;
    return s.substr(0, pp) + std::string(len - pp - qq, '*') + s.substr(len - qq);
}

Desensitizer::Desensitizer()
    : emailRegex(compile(R"(([a-zA-Z0-9._%+-]{1,64})@([a-zA-Z0-9.-]+\.[a-zA-Z]{2,}))")),
      ipv4Regex(compile(R"(\b(?:[0-9]{1,3}\.){3}[0-9]{1,3}\b)")),
      ipv6Regex(compile(R"(([0-9a-fA-F]{1,4}:){3,7}[0-9a-fA-F]{1,4})")),
      alphanum18Regex(compile(R"(\b[0-9A-Z]{18}\b)")),
      alphanum24Regex(compile(R"(\b[0-9A-Z]{24}\b)")),
      alphanum32Regex(compile(R"(\b[0-9a-z]{32}\b)")),
      phoneRegex(compile(R"(\b(0\d{2,3})-?(\d{7,8})\b)")),
      mobileRegex(compile(R"(\b(1[3-9]\d)-?(\d{4})-?(\d{4})\b)")),
      mobileTest(compile(R"(^1[3-9]\d{9}$)")) {}

Desensitizer::~Desensitizer() = default;

const Desensitizer& DefaultDesensitizer() {
    static const Desensitizer d;
    return d;
}

template <typename Op>
std::string Desensitizer::replaceAll(const re2::RE2& re, const std::string& text, Op op) const {
    std::string out;
    re2::StringPiece input(text);
    size_t pos = 0;
    size_t copied = 0;
    re2::StringPiece m;
    while (pos <= text.size() && re.Match(input, pos, text.size(), re2::RE2::UNANCHORED, &m, 1)) {
        size_t start = static_cast<size_t>(m.data() - text.data());
        size_t end = start + m.size();
        out.append(text, copied, start - copied);
        out += op(std::string(m.data(), m.size()));
        copied = end;
        pos = end > start ? end : end + 1;
    }
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}

std::string Desensitizer::DesensitizeText(const std::string& text, const Config& c) const {
    std::string s = replaceAll(*mobileRegex, text, [&](const std::string& m) { return DesensitizeMobile(m, c); });
    s = replaceAll(*phoneRegex, s, [&](const std::string& m) { return DesensitizePhone(m, c); });
    s = replaceAll(*alphanum18Regex, s, [&](const std::string& m) { return DesensitizeAlphaNum18(m, c); });
    s = replaceAll(*alphanum24Regex, s, [&](const std::string& m) { return DesensitizeAlphaNum24(m, c); });
    s = replaceAll(*alphanum32Regex, s, [&](const std::string& m) { return DesensitizeAlphaNum32(m, c); });
    s = replaceAll(*emailRegex, s, [&](const std::string& m) { return DesensitizeEmail(m); });
    s = replaceAll(*ipv4Regex, s, [&](const std::string& m) { return DesensitizeIPv4(m); });
    s = replaceAll(*ipv6Regex, s, [&](const std::string& m) { return DesensitizeIPv6(m); });
    return s;
}

bool Desensitizer::IsChineseMobile(const std::string& s) const {
    std::string d = withoutSeparators(s);
    return d.size() == 11 && re2::RE2::FullMatch(d, *mobileTest);
}

bool Desensitizer::IsChinesePhone(const std::string& s) const {
    std::string d = withoutSeparators(s);
    return d.size() >= 10 && d.size() <= 12 && re2::RE2::PartialMatch(s, *phoneRegex);
}

bool Desensitizer::IsAlphaNum18(const std::string& s) const { return allOf(s, 18, false); }
bool Desensitizer::IsAlphaNum24(const std::string& s) const { return allOf(s, 24, false); }
bool Desensitizer::IsAlphaNum32(const std::string& s) const { return allOf(s, 32, true); }

std::string Desensitizer::DesensitizeMobile(const std::string& s, const Config& c) const {
    if (!IsChineseMobile(s)) return s;
    int p = c.MobileKeepPrefix, q = c.MobileKeepSuffix;
    if (p + q > 11) p = 3, q = 4;
    return KeepAndStar(withoutSeparators(s), p, q);
}

std::string Desensitizer::DesensitizePhone(const std::string& s, const Config& c) const {
    if (!IsChinesePhone(s)) return s;
    std::string area, local;
    if (!re2::RE2::PartialMatch(s, *phoneRegex, &area, &local)) return s;
    int p = c.PhoneKeepPrefix, q = c.PhoneKeepSuffix;
    if (static_cast<int>(local.size()) < p + q) p = 4, q = 2;
    return area + "-" + KeepAndStar(local, p, q);
}

std::string Desensitizer::DesensitizeAlphaNum18(const std::string& s, const Config& c) const {
    if (!IsAlphaNum18(s)) return s;
    int p = c.AlphaNum18KeepPrefix, q = c.AlphaNum18KeepSuffix;
    if (p + q > 18) p = 6, q = 6;
    return KeepAndStar(s, p, q);
}

std::string Desensitizer::DesensitizeAlphaNum24(const std::string& s, const Config& c) const {
    if (!IsAlphaNum24(s)) return s;
    int p = c.AlphaNum24KeepPrefix, q = c.AlphaNum24KeepSuffix;
    if (p + q > 24) p = 8, q = 8;
    return KeepAndStar(s, p, q);
}

std::string Desensitizer::DesensitizeAlphaNum32(const std::string& s, const Config& c) const {
    if (!IsAlphaNum32(s)) return s;
    int p = c.AlphaNum32KeepPrefix, q = c.AlphaNum32KeepSuffix;
    if (p + q > 32) p = 10, q = 10;
    return KeepAndStar(s, p, q);
}

std::string Desensitizer::DesensitizeEmail(const std::string& s) const {
    std::string local, domain;
    if (!re2::RE2::PartialMatch(s, *emailRegex, &local, &domain)) return s;
    std::string out = (local.size() > 3 ? local.substr(0, 3) : local.substr(0, 1)) + "***@";
    auto labels = split(domain, '.');
    if (labels.size() < 2) return out + domain;
    const std::string& first = labels[0];
    out += (first.size() > 3 ? first.substr(0, 3) : first.substr(0, 1)) + "***.";
    for (size_t i = 1; i < labels.size(); ++i) {
        if (i > 1) out += '.';
        out += labels[i];
    }
    return out;
}

std::string Desensitizer::DesensitizeIPv4(const std::string& s) const {
    in6_addr v6{};
    if (parseIp(s, &v6) != IpKind::V4) return s;
    auto parts = split(s, '.');
    if (parts.size() != 4) return s;
    return parts[0] + "." + parts[1] + ".*.*";
}

std::string Desensitizer::DesensitizeIPv6(const std::string& s) const {
    in6_addr v6{};
    if (parseIp(s, &v6) != IpKind::V6) return s;
    char buf[INET6_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET6, &v6, buf, sizeof buf)) return s;
    auto groups = split(buf, ':');
    if (groups.size() != 8) return s;
    for (const auto& g : groups)
        if (g.empty() || g.find('.') != std::string::npos) return s;
    return groups[0] + ":" + groups[1] + ":" + groups[2] + ":****:****:****:****:****";
}

std::string Desensitizer::DesensitizeString(const std::string& s, int p, int q) const {
    if (p + q >= static_cast<int>(s.size())) return s;
    return KeepAndStar(s, p, q);
}

std::string Desensitizer::DesensitizeIP(const std::string& s) const {
    in6_addr v6{};
    switch (parseIp(s, &v6)) {
    case IpKind::V4: return DesensitizeIPv4(s);
    case IpKind::V6: return DesensitizeIPv6(s);
    case IpKind::None: break;
    }
    if (re2::RE2::PartialMatch(s, *ipv4Regex))
        return replaceAll(*ipv4Regex, s, [&](const std::string& m) { return DesensitizeIPv4(m); });
    if (re2::RE2::PartialMatch(s, *ipv6Regex))
        return replaceAll(*ipv6Regex, s, [&](const std::string& m) { return DesensitizeIPv6(m); });
    return s;
}

std::string Desensitizer::DesensitizePhoneAuto(const std::string& s) const {
    Config c;
    if (IsChineseMobile(s)) return DesensitizeMobile(s, c);
    if (IsChinesePhone(s)) return DesensitizePhone(s, c);
    return DesensitizeGenericPhone(s);
}

std::string Desensitizer::DesensitizeGenericPhone(const std::string& s) const {
    std::string d;
    for (char ch : s)
        if (ch >= '0' && ch <= '9') d += ch;
    if (d.empty()) return s;
    Config c;
    if (d.size() == 11) return DesensitizeMobile(d, c);
    if (d.size() < 10 || d.size() > 12) return DesensitizeString(d, 3, 2);
    size_t area = d.size() == 10 ? 3 : 4;
    return DesensitizePhone(d.substr(0, area) + "-" + d.substr(area), c);
}

std::string Desensitizer::DesensitizeAlphaNumAuto(const std::string& s) const {
    Config c;
    if (IsAlphaNum18(s)) return DesensitizeAlphaNum18(s, c);
    if (IsAlphaNum24(s)) return DesensitizeAlphaNum24(s, c);
    if (IsAlphaNum32(s)) return DesensitizeAlphaNum32(s, c);
    return s;
}

}  // namespace pellwin::logs
