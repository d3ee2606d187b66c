#include "camera_scopes.h"

#include <cctype>
#include <cstdio>

namespace fake_onvif {

namespace {

// A scope is one URI in a space-separated list, so a space or a slash in a
// name must not reach it as it is.
std::string percentEncoded(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
            continue;
        }
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
    }
    return out;
}

std::string uri(const char* kind, const std::string& value) {
    return std::string("onvif://www.onvif.org/") + kind + "/" + percentEncoded(value);
}

}  // namespace

std::vector<ScopeItem> scopeItems(const ScopeState& s) {
    std::vector<ScopeItem> items;
    for (const std::string& t : s.types) items.push_back({uri("type", t), true});
    for (const std::string& p : s.profiles) items.push_back({uri("Profile", p), true});
    items.push_back({uri("name", s.name), false});
    items.push_back({uri("location", s.location), false});
    items.push_back({uri("hardware", s.hardware), true});
    return items;
}

std::vector<std::string> scopeUris(const ScopeState& s) {
    std::vector<std::string> uris;
    for (const ScopeItem& item : scopeItems(s)) uris.push_back(item.uri);
    return uris;
}

}  // namespace fake_onvif
