// The hourly cleaner of the cloud-file folders: one purge when it starts,
// then one after each tick of its clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qorvrtsp/qorvlivesrv/group.h"

namespace pellwin::app {

// Entries older than this (seconds since their last change) are removed.
inline constexpr int64_t kCloudFileMaxAgeSec = 2592000;
inline constexpr std::chrono::seconds kCloudCleanPeriod{3600};

class CloudFileCleaner {
public:
    // Empty and repeated folders are dropped; the clock gives the purge time
    // and the wait between purges.
    CloudFileCleaner(std::vector<std::string> folders, std::shared_ptr<qorvlivesrv::IdleClock> clock);
    ~CloudFileCleaner();  // Stop
    CloudFileCleaner(const CloudFileCleaner&) = delete;
    CloudFileCleaner& operator=(const CloudFileCleaner&) = delete;

    // Runs ClockCleanCloudFile on a thread of its own.
    void Start();
    // Ends the loop and joins it.
    void Stop();

    // The loop: a purge, then per tick its line and a purge; returns once
    // stopped.
    void ClockCleanCloudFile();
    // One purge of every folder at the clock's present.
    void clearCache();

    const std::vector<std::string>& Folders() const { return folders_; }

private:
    std::vector<std::string> folders_;
    const std::shared_ptr<qorvlivesrv::IdleClock> clock_;
    std::atomic<bool> stopped_{false};
    std::mutex threadMu_;
    std::thread thread_;
};

// "2025-12-04 09:00:00" in local time.
std::string LocalTimeText(int64_t unixSec);

// Starts the process's cleaner on cloud_clean_dir and cloud_down_path with
// the wall clock; it runs until the process ends.
void ClockInit();

}  // namespace pellwin::app
