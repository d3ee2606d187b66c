#pragma once
// What every fake HTTP service of the tests can be told to answer per
// route, and what it records of each request.
#include <chrono>
#include <climits>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace fake_http {

using Clock = std::chrono::steady_clock;
// A parsed JSON text; null when the text was not JSON.
using JsonDoc = std::shared_ptr<const rapidjson::Document>;
// Header names in lower case; a repeated header keeps its first value.
using Headers = std::map<std::string, std::string>;

// How a route answers.
enum class ReplyMode {
    Envelope,        // the service's checks, then its logic or the scripted result
    NonJson,         // HTTP 200 with `raw` as the body
    NoResult,        // an envelope without "result"
    ResultAsString,  // "result" as a JSON string
    HttpStatus,      // `httpStatus` with an envelope of `result`
    Silent,          // reads the request and never answers
};

struct RouteScript {
    ReplyMode mode = ReplyMode::Envelope;
    // Envelope: a result given here replaces the route's logic. Also the
    // envelope of HttpStatus.
    std::optional<int> result;
    // JSON text of "body"; empty: the route's own body.
    std::optional<std::string> body;
    std::string errorMsg;
    int delayMs = 0;
    int httpStatus = 500;
    std::string raw = "not json";
};

// One HTTP request as it arrived, with what was answered.
struct HttpRecord {
    int connection = 0;
    std::string method;
    std::string target;
    std::string route;  // the path after the service's prefix
    Headers headers;
    std::string body;   // the raw body bytes
    // Plain HTTP: the bytes held for the request when its connection first
    // became readable, and its size (see fake_http::Arrival).
    size_t firstArrivalBytes = 0;
    size_t requestBytes = 0;
    JsonDoc json;       // the body parsed, null when it is not JSON
    std::string reply;  // the body answered
    int status = 0;     // HTTP status answered; 0 while silent
    int result = INT_MIN;  // "result" answered; INT_MIN when none
    bool routeRan = false; // the route's own logic ran
    Clock::time_point at;
};

// The records of one route, in order.
inline std::vector<HttpRecord> recordsOf(const std::vector<HttpRecord>& all, const std::string& route) {
    std::vector<HttpRecord> out;
    for (const HttpRecord& r : all)
        if (r.route == route) out.push_back(r);
    return out;
}

// Scripts by route: one-shot scripts are used, in order, before the
// standing one. Not locked: the owner guards it.
class ScriptBook {
public:
    void script(const std::string& route, RouteScript s) { standing_[route] = std::move(s); }
    void scriptOnce(const std::string& route, RouteScript s) { once_[route].push_back(std::move(s)); }
    void clear() {
        standing_.clear();
        once_.clear();
    }
    RouteScript take(const std::string& route) {
        if (auto it = once_.find(route); it != once_.end() && !it->second.empty()) {
            RouteScript s = it->second.front();
            it->second.pop_front();
            return s;
        }
        auto it = standing_.find(route);
        return it == standing_.end() ? RouteScript{} : it->second;
    }

private:
    std::map<std::string, std::deque<RouteScript>> once_;
    std::map<std::string, RouteScript> standing_;
};

}  // namespace fake_http
