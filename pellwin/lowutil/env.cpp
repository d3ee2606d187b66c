/*
 * Reads environment variables as text, integers or comma lists. The first call of a settings
 * accessor fills one static struct in a single pass, and the accessors then hand out its contents.
 * GetEnvInt and the two list functions read the environment afresh on each call.
 */
#include "lowutil/env.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace pellwin::lowutil {
namespace {

std::string getenvText(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

std::vector<std::string> splitComma(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        // Empty fields are kept: "a,,b" gives "a", "", "b", and an empty text gives one empty
        // entry.
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

struct EnvSettings {
    std::vector<std::string> debugIds;
    std::vector<std::string> ignoreMcs;
    std::vector<std::string> cscfgIgnoremc;
    std::vector<std::string> ignoreLogmcs;
    int64_t maxConn = kMinMaxConn;
    int64_t maxIdle = kMinMaxIdle;
};

EnvSettings readSettings() {
    EnvSettings s;
    for (auto& id : splitComma(getenvText("debug_ids")))
        if (id.size() >= kMinDebugIdLength) s.debugIds.push_back(std::move(id));
    s.ignoreMcs = GetEnvIgnoremcByKey("ignore_mcs");
    // Pushed even when unset, so with neither variable set the list holds two empty strings.
    s.ignoreMcs.push_back(getenvText("ignore_mc"));
    s.cscfgIgnoremc = GetEnvIgnoremcByKey("cscfg_ignoremc");
    s.ignoreLogmcs = GetEnvIgnoremcByKey("ignore_logmcs");
    // Unset, malformed and negative values end at the floor too: "7" gives 20, "50" stays 50.
    s.maxConn = std::max(GetEnvInt("max_conn"), kMinMaxConn);
    s.maxIdle = std::max(GetEnvInt("max_idle"), kMinMaxIdle);
    return s;
}

const EnvSettings& settings() {
    // The language makes this initialisation run once even when threads race to the first call.
    static const EnvSettings s = readSettings();
    return s;
}

}  // namespace

int64_t GetEnvInt(const std::string& name) {
    std::string text = getenvText(name);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // A leading sign is part of a decimal number; from_chars takes only '-'.
    if (first != last && *first == '+') {
        ++first;
        // Without this test "+-5" would pass as -5, since from_chars accepts the minus.
        if (first != last && *first == '-') return 0;
    }
    int64_t v = 0;
    auto [end, ec] = std::from_chars(first, last, v);
    // Trailing text ("12x") and values outside int64_t give 0, not a partial or clamped number.
    if (ec != std::errc() || end != last) return 0;
    return v;
}

std::vector<std::string> GetStringArrayByEnv(const std::string& name) {
    std::string text = getenvText(name);
    if (text.empty()) return {};
    return splitComma(text);
}

std::vector<std::string> GetEnvIgnoremcByKey(const std::string& name) { return splitComma(getenvText(name)); }

const std::vector<std::string>& DebugIds() { return settings().debugIds; }
const std::vector<std::string>& IgnoreMcs() { return settings().ignoreMcs; }
const std::vector<std::string>& CscfgIgnoremc() { return settings().cscfgIgnoremc; }
const std::vector<std::string>& IgnoreLogmcs() { return settings().ignoreLogmcs; }
int64_t MaxConn() { return settings().maxConn; }
int64_t MaxIdle() { return settings().maxIdle; }

}  // namespace pellwin::lowutil
