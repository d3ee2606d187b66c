#include "controller/httpc/mjpegquery.h"

#include <limits>

#include "baselib/common/clock.h"
#include "cloudaccess/cloudaccess.h"
#include "common/global/flvsign.h"
#include "logs/qelog.h"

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

namespace {
constexpr uint64_t kCodeParam = 102;
constexpr uint64_t kCodeExpired = 123;
constexpr char kParamText[] = "参数错误";
}  // namespace

std::optional<LinkRefusal> CheckMjpegLink(const httpserver::Request& req, const MjpegQuery& q, int64_t now) {
    auto log = logs::DefaultLog();
    if (q.did.empty()) return LinkRefusal{kCodeParam, Error(kParamText)};
    for (const char* name : {"did", "req_time", "sign_key"})
        if (req.QueryCount(name) > 1) {
            log->Errorf("mjpeg did: %s, %s given more than once", q.did, name);
            return LinkRefusal{kCodeParam, Error(kParamText)};
        }
    if (auto valid = cloudaccess::CheckDeviceId(q.did); !valid) {
        log->Errorf("mjpeg did: %s, %s", q.did, valid.error().text());
        return LinkRefusal{kCodeParam, Error(kParamText)};
    }
    if (q.reqTime > now + global::kFlvSignMaxAgeSec || q.reqTime < now - global::kFlvSignMaxAgeSec)
        return LinkRefusal{kCodeExpired, Error::Format("reqtime: %d, expired", q.reqTime)};
    if (!global::VerifyFlvSignKey(q.did, q.reqTime, q.signKey, now)) {
        // The key is a credential: only its length is logged.
        log->Errorf("did: %s, VerifyFlvSignKey fail, req_time: %d, key: (%d bytes)", q.did, q.reqTime,
                    q.signKey.size());
        return LinkRefusal{kCodeParam, Error(kParamText)};
    }
    return std::nullopt;
}

std::optional<httpserver::CredentialRefusal> CheckSignedMjpegLink(const httpserver::Request& req) {
    auto refused = CheckMjpegLink(req, ReadMjpegQuery(req), common::GetTimeSec());
    if (!refused) return std::nullopt;
    // The view's failures answer 200 with the envelope.
    return httpserver::CredentialRefusal{200, refused->code, refused->err.text()};
}

}  // namespace pellwin::controller::httpc
