// The cloud-object client of one alert request: storage access with the
// local cache of fetched objects, whose folder it sweeps of old entries
// when it is made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cloudaccess/cloudaccess.h"

namespace pellwin::uauser {

struct CloudOssSettings {
    // Unix seconds the sweep measures ages against; none: the wall clock.
    std::function<int64_t()> NowSec;
};

class CloudOss {
public:
    explicit CloudOss(const cloudaccess::CloudSettings& s) : CloudAccess(s) {}
    CloudOss(const CloudOss&) = delete;
    CloudOss& operator=(const CloudOss&) = delete;

    cloudaccess::CloudAccess CloudAccess;
};
using CloudOssPtr = std::unique_ptr<CloudOss>;

// The access clamps the time-outs (connect 3..30 s else 8, read/write
// 30..120 s else 60). The sweep of `cacheDir` removes what is older than
// `keepDays` and is over when this returns: a client made per request
// leaves no task behind, and nothing the sweep removes can be handed out
// by the request that follows. No play loop is started: no caller feeds one.
CloudOssPtr NewCloudOss(const std::string& cacheDir, int64_t connectTimeoutSec, int64_t readWriteTimeoutSec,
                        int64_t keepDays, const CloudOssSettings* settings = nullptr);

}  // namespace pellwin::uauser
