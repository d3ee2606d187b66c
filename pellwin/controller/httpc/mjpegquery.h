// The query of an MJPEG link: "did", "screen", "req_time", "sign_key". The
// links join them with "&&"; the empty pairs between are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "baselib/common/error.h"
#include "httpserver/owncredential.h"
#include "httpserver/request.h"

namespace pellwin::controller::httpc {

struct MjpegQuery {
    std::string did;
    int64_t screen = 0;   // above 0: one still picture
    int64_t reqTime = 0;  // Unix seconds
    std::string signKey;
};

// A decimal 64-bit number with an optional sign: 0 when it is none, the
// nearest limit when it does not fit.
int64_t ReadInt64Clamped(std::string_view text);

MjpegQuery ReadMjpegQuery(const httpserver::Request& req);

// Why a link does not open: its code and error text.
struct LinkRefusal {
    uint64_t code = 0;
    Error err;
};

// The link's own credential at `now`: a well-formed did, req_time within the
// signing window, sign_key the signature of both (compared in constant
// time), and each of the three named once, since a link that names one twice
// means different things to different readers. Checks and logs what the
// view's steps do before anything is opened; the live server is not looked at.
std::optional<LinkRefusal> CheckMjpegLink(const httpserver::Request& req, const MjpegQuery& q, int64_t now);

// The same as a route's own credential, so a player opens the link without
// the per-launch token.
std::optional<httpserver::CredentialRefusal> CheckSignedMjpegLink(const httpserver::Request& req);

}  // namespace pellwin::controller::httpc
