/*
 * Splits a URL at "://" and then at the first "/", "?" or "#", returning an error for the first
 * check that fails. Nothing is percent-decoded, and neither the port nor an empty host is checked.
 */
#include "qerpc/qetcp/url.h"

#include <cctype>

namespace pellwin::qetcp {

Result<URL> ParseURL(const std::string& text) {
    // Unsigned, so that bytes above 0x7f do not turn negative and pass for control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return Error::Format("parse \"%s\": net/url: invalid control character in URL", text);
    auto sep = text.find("://");
    if (sep == std::string::npos || sep == 0) return Error::Format("parse \"%s\": missing protocol scheme", text);
    URL u;
    for (size_t i = 0; i < sep; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return Error::Format("parse \"%s\": first path segment in URL cannot contain colon", text);
        u.Scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    std::string rest = text.substr(sep + 3);
    auto end = rest.find_first_of("/?#");
    u.Host = rest.substr(0, end);
    if (end != std::string::npos) u.Path = rest.substr(end);
    for (unsigned char c : u.Host)
        if (c == ' ' || c == '%' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
            c == '|' || c == '}')
            return Error::Format("parse \"%s\": invalid character \"%s\" in host name", text,
                                 std::string(1, static_cast<char>(c)));
    return u;
}

}  // namespace pellwin::qetcp
