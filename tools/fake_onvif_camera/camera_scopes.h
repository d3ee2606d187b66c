#pragma once
// The scope URIs the camera announces, the same in GetScopes and in its
// probe matches.
#include <string>
#include <vector>

#include "camera_state.h"

namespace fake_onvif {

struct ScopeItem {
    std::string uri;
    bool fixed = true;  // false: Configurable, as names and locations are
};

// Types and profiles first, then name, location and hardware; texts are
// percent-encoded into the URI.
std::vector<ScopeItem> scopeItems(const ScopeState& scopes);
std::vector<std::string> scopeUris(const ScopeState& scopes);

}  // namespace fake_onvif
