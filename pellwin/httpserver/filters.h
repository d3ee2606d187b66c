// The filters every agent HTTP request passes before routing, in this order:
// the origin rule, the per-launch token, then CORS. Refusals answer with the
// reply envelope.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "httpserver/context.h"
#include "httpserver/owncredential.h"

namespace pellwin::httpserver {

inline constexpr char kTokenHeader[] = "X-Pellwin-Token";

// A request with an Origin that is neither `clientOrigin` nor listed gets
// 403 with result 102 "origin not allowed"; no Origin passes.
Filter OriginRule(std::string clientOrigin, std::vector<std::string> allowed, bool compact);
// A missing or wrong token header gets 401 with result 201 "token check
// failed". An empty token checks nothing. A request whose route carries its
// own credential (`ownCredentialOf` names it) is checked by that credential
// alone, token or not: a refusal answers with the route's own codes.
using OwnCredentialLookup = std::function<const OwnCredential*(const Request&)>;
Filter TokenCheck(std::string token, bool compact, OwnCredentialLookup ownCredentialOf = {});
// Cross-origin headers only for an Origin on the list, echoed; a preflight
// from such an origin is answered here.
Filter Cors(std::vector<std::string> allowed);

}  // namespace pellwin::httpserver
