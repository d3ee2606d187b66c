#include "uauser/cloudoss.h"

#include "baselib/common/cachepurge.h"
#include "baselib/common/clock.h"
#include "logs/qelog.h"

namespace pellwin::uauser {

namespace {

constexpr int64_t kDaySec = 24 * 60 * 60;

void Sweep(const std::string& dir, int64_t keepDays, int64_t nowSec) {
    if (dir.empty()) return;
    auto log = logs::DefaultLog();
    common::PurgeOlderThan(dir, keepDays * kDaySec, nowSec, [&](const common::PurgeOutcome& o) {
        if (o.error.empty()) log->Debugf("CloudOss, clearCache, remove: %s.", o.path);
        else log->Errorf("CloudOss, clearCache, remove: %s, %s.", o.path, o.error);
    });
}

}  // namespace

CloudOssPtr NewCloudOss(const std::string& cacheDir, int64_t connectTimeoutSec, int64_t readWriteTimeoutSec,
                        int64_t keepDays, const CloudOssSettings* settings) {
    auto oc = std::make_unique<CloudOss>(cloudaccess::CloudSettings{cacheDir, connectTimeoutSec, readWriteTimeoutSec});
    const int64_t now = settings && settings->NowSec ? settings->NowSec() : common::GetTimeSec();
    Sweep(cacheDir, keepDays, now);
    return oc;
}

}  // namespace pellwin::uauser
