// Settings the IoT libraries take from the process environment. They are read
// once, on first use, so the start-up's environment files (loaded first) are
// seen; afterwards they never change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellwin::lowutil {

// The decimal value of the variable; 0 when unset, empty or not a number.
int64_t GetEnvInt(const std::string& name);
// The value split on ","; an empty list when unset or empty.
std::vector<std::string> GetStringArrayByEnv(const std::string& name);
// The value split on ","; an unset or empty variable gives one empty entry.
std::vector<std::string> GetEnvIgnoremcByKey(const std::string& name);

// "debug_ids": the entries of 7 characters or more.
const std::vector<std::string>& DebugIds();
// "ignore_mcs" followed by the single value of "ignore_mc".
const std::vector<std::string>& IgnoreMcs();
const std::vector<std::string>& CscfgIgnoremc();
const std::vector<std::string>& IgnoreLogmcs();
// "max_conn", at least 20; "max_idle", at least 5.
int64_t MaxConn();
int64_t MaxIdle();

constexpr size_t kMinDebugIdLength = 7;
constexpr int64_t kMinMaxConn = 20;
constexpr int64_t kMinMaxIdle = 5;

}  // namespace pellwin::lowutil
