#include "controller/httpc/mjpegquery.h"

#include <limits>

namespace pellwin::controller::httpc {

int64_t ReadInt64Clamped(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    const uint64_t limit = negative ? kMax + 1 : kMax;
    uint64_t v = 0;
    for (char c : text) {
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (limit - digit) / 10) return negative ? std::numeric_limits<int64_t>::min()
                                                      : std::numeric_limits<int64_t>::max();
        v = v * 10 + digit;
    }
    if (negative) return v == kMax + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
    return static_cast<int64_t>(v);
}

MjpegQuery ReadMjpegQuery(const httpserver::Request& req) {
    MjpegQuery q;
    q.did = req.Query("did");
    q.screen = ReadInt64Clamped(req.Query("screen"));
    q.reqTime = ReadInt64Clamped(req.Query("req_time"));
    q.signKey = req.Query("sign_key");
    return q;
}

}  // namespace pellwin::controller::httpc
