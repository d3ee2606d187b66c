#include "common/app/cacheclean.h"

#include <time.h>

#include <algorithm>

#include "baselib/common/cachepurge.h"
#include "common/global/conf.h"
#include "logs/qelog.h"

namespace pellwin::app {

CloudFileCleaner::CloudFileCleaner(std::vector<std::string> folders, std::shared_ptr<qorvlivesrv::IdleClock> clock)
    : clock_(std::move(clock)) {
    for (auto& f : folders) {
        if (f.empty() || std::find(folders_.begin(), folders_.end(), f) != folders_.end()) continue;
        folders_.push_back(std::move(f));
    }
}

CloudFileCleaner::~CloudFileCleaner() { Stop(); }

void CloudFileCleaner::Start() {
    std::lock_guard<std::mutex> l(threadMu_);
    if (thread_.joinable()) return;
    stopped_.store(false);
    thread_ = std::thread([this] { ClockCleanCloudFile(); });
}

void CloudFileCleaner::Stop() {
    std::lock_guard<std::mutex> l(threadMu_);
    stopped_.store(true);
    clock_->Interrupt();
    if (thread_.joinable()) thread_.join();
}

void CloudFileCleaner::ClockCleanCloudFile() {
    while (!stopped_.load()) {
        clearCache();
        clock_->Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kCloudCleanPeriod));
        if (stopped_.load()) return;
        logs::DefaultLog()->Debugf("开始清理临时云存文件: %v", LocalTimeText(clock_->NowUnix()));
    }
}

void CloudFileCleaner::clearCache() {
    const int64_t now = clock_->NowUnix();
    for (const auto& folder : folders_) {
        common::PurgeOlderThan(folder, kCloudFileMaxAgeSec, now, [](const common::PurgeOutcome& o) {
            if (o.error.empty())
                logs::DefaultLog()->Debugf("ClearCache, path: [%s], OK.", o.path);
            else
                logs::DefaultLog()->Errorf("ClearCache, path: [%s], %s.", o.path, o.error);
        });
    }
}

std::string LocalTimeText(int64_t unixSec) {
    const time_t t = static_cast<time_t>(unixSec);
    struct tm local {};
    localtime_r(&t, &local);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

void ClockInit() {
    // The fixed folder nothing fills any more, and the download folder that
    // cloud playback does fill.
    static CloudFileCleaner cleaner({global::PrivateConf.CloudCleanDir, global::PrivateConf.CloudDownPath},
                                    std::make_shared<qorvlivesrv::SystemIdleClock>());
    cleaner.Start();
}

}  // namespace pellwin::app
