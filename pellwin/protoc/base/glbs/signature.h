// The signature a user's directory query carries, and the age test of the
// signed entries the directory hands back.
#pragma once

#include <cstdint>
#include <string>

#include "base/glbs/GetConnServersByUser.pb.h"
#include "base/glbs/GetServersByUser.pb.h"

namespace pellwin::glbs {

// MD5 (lower-case hex) of the client secret followed at once by the decimal
// req_time; the secret itself never travels.
std::string AccessSignkey(const std::string& clientSecret, int64_t reqTime);

// Fills access_key, req_time (UTC seconds, `now`) and access_signkey.
void SignQuery(GetServersByUser::Req& req, const std::string& clientId, const std::string& clientSecret, int64_t now);
void SignQuery(GetConnServersByUser::Req& req, const std::string& clientId, const std::string& clientSecret,
               int64_t now);

// A signed entry older than the signature time-out must be asked for again;
// an entry without req_time or sign_key never is.
bool IsStale(const GetConnServersByUser::Conninfo& c, int64_t signTimeoutSec, int64_t nowSec);

}  // namespace pellwin::glbs
