// The session's two signed directory queries. Each goes to the directory
// addresses in turn over a short-lived connection (udp or tcp, as the
// address says) until one answers; the connection is closed after the
// answer. A refusal (a non-zero code) is an answer and ends the round.
#pragma once

#include <string>
#include <vector>

#include "base/glbs/GetConnServersByUser.pb.h"
#include "base/glbs/GetServersByUser.pb.h"
#include "baselib/common/result.h"
#include "uauser/config.h"

namespace pellwin::uauser {

// The servers of the kinds asked for (GetServersByUser).
Result<GetServersByUser::Resp> AskServersByUser(const Config& conf, const std::vector<int32_t>& kinds, int64_t nowSec);
// The connection servers of the devices (GetConnServersByUser), the list
// sent as given.
Result<GetConnServersByUser::Resp> AskConnServersByUser(const Config& conf, const std::vector<std::string>& dids,
                                                        int64_t nowSec);

}  // namespace pellwin::uauser
