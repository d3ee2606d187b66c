// The query of an MJPEG link: "did", "screen", "req_time", "sign_key". The
// links join them with "&&"; the empty pairs between are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace pellwin::controller::httpc
