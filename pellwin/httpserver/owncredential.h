// A route that carries its own credential in the request (a signed link that
// a player is handed) instead of the per-launch token header. Its check runs
// in full before anything of the route runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "httpserver/request.h"

namespace pellwin::httpserver {

// What a failed check answers: the status and the envelope's code and text.
struct CredentialRefusal {
    int status = 200;
    uint64_t result = 0;
    std::string text;
};

// Empty when the request's own credential holds.
using CredentialCheck = std::function<std::optional<CredentialRefusal>(const Request&)>;
using CredentialRefusalFn = std::optional<CredentialRefusal> (*)(const Request&);

struct OwnCredential {
    std::string method;  // the one method the credential opens
    CredentialCheck check;
};

}  // namespace pellwin::httpserver
