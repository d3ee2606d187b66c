// Prints the environment settings as this process sees them on first use,
// one "name=count:entry|entry" or "name=number" line each, for env_test.
#include <cstdio>
#include <string>
#include <vector>

#include "lowutil/env.h"

namespace {

void list(const char* name, const std::vector<std::string>& v) {
    std::string line = std::to_string(v.size()) + ":";
    for (size_t i = 0; i < v.size(); ++i) line += (i ? "|" : "") + v[i];
    std::printf("%s=%s\n", name, line.c_str());
}

}  // namespace

int main() {
    using namespace pellwin::lowutil;
    list("debug_ids", DebugIds());
    list("ignore_mcs", IgnoreMcs());
    list("cscfg_ignoremc", CscfgIgnoremc());
    list("ignore_logmcs", IgnoreLogmcs());
    std::printf("max_conn=%lld\n", static_cast<long long>(MaxConn()));
    std::printf("max_idle=%lld\n", static_cast<long long>(MaxIdle()));
    list("array", GetStringArrayByEnv("probe_list"));
    list("ignoremc", GetEnvIgnoremcByKey("probe_list"));
    std::printf("int=%lld\n", static_cast<long long>(GetEnvInt("probe_int")));
    return 0;
}
