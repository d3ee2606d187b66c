#include "protoc/base/glbs/signature.h"

#include "baselib/crypto/md5.h"

namespace pellwin::glbs {

std::string AccessSignkey(const std::string& clientSecret, int64_t reqTime) {
    return crypto::MD5(clientSecret + std::to_string(reqTime));
}

namespace {
template <typename Req>
void sign(Req& req, const std::string& clientId, const std::string& clientSecret, int64_t now) {
    req.set_access_key(clientId);
    req.set_req_time(now);
    req.set_access_signkey(AccessSignkey(clientSecret, now));
}
}  // namespace

void SignQuery(GetServersByUser::Req& req, const std::string& clientId, const std::string& clientSecret, int64_t now) {
    sign(req, clientId, clientSecret, now);
}

void SignQuery(GetConnServersByUser::Req& req, const std::string& clientId, const std::string& clientSecret,
               int64_t now) {
    sign(req, clientId, clientSecret, now);
}

bool IsStale(const GetConnServersByUser::Conninfo& c, int64_t signTimeoutSec, int64_t nowSec) {
    if (c.req_time() <= 0 || c.sign_key().empty()) return false;
    return nowSec - c.req_time() > signTimeoutSec;
}

}  // namespace pellwin::glbs
