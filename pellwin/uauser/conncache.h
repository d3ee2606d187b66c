// The directory-server cache of one session: which servers the directory
// service named for the user and the session's devices. The remote dial
// fills and reads it; a LAN dial does not need it.
#pragma once

#include <memory>

#include "uauser/config.h"

namespace pellwin::uauser {

class ConnCache {
public:
    explicit ConnCache(ConfigPtr conf) : conf_(std::move(conf)) {}
    const ConfigPtr& Conf() const { return conf_; }

private:
    ConfigPtr conf_;
};

using ConnCachePtr = std::shared_ptr<ConnCache>;

}  // namespace pellwin::uauser
