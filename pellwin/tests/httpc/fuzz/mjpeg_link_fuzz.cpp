// Random queries of the MJPEG link through its own-credential check: the
// check never crashes, refuses with the view's codes only, and lets through
// only a link whose did, time and signature are each named once and verify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baselib/common/clock.h"
#include "common/global/flvsign.h"
#include "controller/httpc/mjpegquery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    static const bool once = [] {
        global::SetFlvSignSecret("mjpeg-link-fuzz-secret");
        return true;
    }();
    (void)once;
    httpserver::Request req;
    req.Method = "GET";
    req.Path = "/v3/useragent/mjpeg/u";
    req.RawQuery.assign(reinterpret_cast<const char*>(data), size);
    // "@now" in the input stands for the current time, so signed seeds stay
    // signed whenever the corpus runs; "@sign" for the signature of the did
    // "cam-1" at that time.
    const int64_t now = common::GetTimeSec();
    for (const auto& [mark, text] : {std::pair<std::string, std::string>{"@now", std::to_string(now)},
                                     {"@sign", global::GetFlvSignKey("cam-1", now)}})
        for (size_t at = req.RawQuery.find(mark); at != std::string::npos; at = req.RawQuery.find(mark, at))
            req.RawQuery.replace(at, mark.size(), text);
    req.Target = req.Path + "?" + req.RawQuery;

    const auto refused = controller::httpc::CheckSignedMjpegLink(req);
    if (refused) {
        if (refused->status != 200) std::abort();
        if (refused->result != 102 && refused->result != 123) std::abort();
        return 0;
    }
    const auto q = controller::httpc::ReadMjpegQuery(req);
    for (const char* name : {"did", "req_time", "sign_key"})
        if (req.QueryCount(name) != 1) std::abort();
    // The check may have run a second later than `now`.
    if (!global::VerifyFlvSignKey(q.did, q.reqTime, q.signKey, common::GetTimeSec()) &&
        !global::VerifyFlvSignKey(q.did, q.reqTime, q.signKey, now))
        std::abort();
    return 0;
}
