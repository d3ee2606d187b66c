// Masking of personal data in log texts: mobile and fixed-line numbers,
// long identifiers, e-mail, IPv4 and IPv6 addresses.
#pragma once

#include <memory>
#include <string>

namespace re2 {
class RE2;
}

namespace pellwin::logs {

struct Config {
    int EmailKeepPrefixLength = 3;
    int EmailKeepSuffixLength = 3;
    int IPv4KeepSegments = 2;
    int IPv6KeepSegments = 3;
    int AlphaNum18KeepPrefix = 4;
    int AlphaNum18KeepSuffix = 4;
    int AlphaNum24KeepPrefix = 6;
    int AlphaNum24KeepSuffix = 6;
    int AlphaNum32KeepPrefix = 8;
    int AlphaNum32KeepSuffix = 8;
    int PhoneKeepPrefix = 4;
    int PhoneKeepSuffix = 2;
    int MobileKeepPrefix = 3;
    int MobileKeepSuffix = 4;
};

// Eight compiled patterns; safe to share between threads.
class Desensitizer {
public:
    Desensitizer();
    ~Desensitizer();

    // The eight passes in order: mobile, phone, 18-, 24-, 32-character
    // identifiers, e-mail, IPv4, IPv6.
    std::string DesensitizeText(const std::string& text, const Config& c) const;
    std::string DesensitizeTextAuto(const std::string& text) const { return DesensitizeText(text, Config{}); }

    std::string DesensitizeMobile(const std::string& s, const Config& c) const;
    std::string DesensitizePhone(const std::string& s, const Config& c) const;
    std::string DesensitizeAlphaNum18(const std::string& s, const Config& c) const;
    std::string DesensitizeAlphaNum24(const std::string& s, const Config& c) const;
    std::string DesensitizeAlphaNum32(const std::string& s, const Config& c) const;
    std::string DesensitizeEmail(const std::string& s) const;
    std::string DesensitizeIPv4(const std::string& s) const;
    std::string DesensitizeIPv6(const std::string& s) const;
    std::string DesensitizeString(const std::string& s, int p, int q) const;
    std::string DesensitizeIP(const std::string& s) const;
    std::string DesensitizePhoneAuto(const std::string& s) const;
    std::string DesensitizeGenericPhone(const std::string& s) const;
    std::string DesensitizeAlphaNumAuto(const std::string& s) const;

    bool IsChineseMobile(const std::string& s) const;
    bool IsChinesePhone(const std::string& s) const;
    bool IsAlphaNum18(const std::string& s) const;
    bool IsAlphaNum24(const std::string& s) const;
    bool IsAlphaNum32(const std::string& s) const;

private:
    template <typename Op>
    std::string replaceAll(const re2::RE2& re, const std::string& text, Op op) const;

    std::unique_ptr<re2::RE2> emailRegex, ipv4Regex, ipv6Regex, alphanum18Regex, alphanum24Regex, alphanum32Regex,
        phoneRegex, mobileRegex, mobileTest;
};

// The shared instance (patterns compiled once).
const Desensitizer& DefaultDesensitizer();

// Keep-and-star: the first p and last q characters around L - p - q stars.
std::string KeepAndStar(const std::string& s, int p, int q);

}  // namespace pellwin::logs
