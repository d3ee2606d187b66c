// Logger: the rolling log file writer. Appends to one current file, moves a
// full file to a backup named <file>-yyyyMMdd-HH-NNNNNN (local date and hour,
// running index) and removes old backups by count and age on a retention
// thread of its own. Files are created 0600 and folders 0700: the lines hold
// addresses and identifiers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "baselib/common/channel.h"
#include "baselib/common/result.h"

namespace pellwin::logs {

class Logger {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    std::string Filename;
    int MaxSize = 0;     // MiB; 0 means 100
    int MaxAge = 0;      // days; 0 keeps backups of any age
    int MaxBackups = 0;  // 0 keeps any number
    bool LocalTime = false;
    bool Compress = false;
    bool UsePellora = true;
    Clock Now = [] { return std::chrono::system_clock::now(); };

    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    ~Logger();  // closes the file and joins the retention thread

    Result<size_t> Write(const uint8_t* p, size_t n);
    Status Close();
    Status Rotate();

    // Blocks until every requested retention pass has run (tests, shutdown).
    void WaitRetention();

    int64_t maxBytes() const;

private:
    Status openExistingOrNew(size_t n);
    Status openNew();
    Status rotateLocked();
    std::string backupName();
    int highestIndexToday(const std::tm& now) const;
    void requestRetention();
    void retentionLoop();
    void retentionPass();
    Status closeLocked();

    std::mutex mu_;
    int fd_ = -1;
    int64_t size_ = 0;
    int dayIdx_ = 0;
    int day_ = 0;
    int hour_ = 0;

    std::once_flag startMill_;
    std::unique_ptr<Channel<int>> millCh_;
    std::thread mill_;
    std::mutex passMu_;
    std::condition_variable passCv_;
    int pending_ = 0;  // passes requested and not yet run
};

// A well-formed backup name of `base`: "<base>-yyyyMMdd-HH-NNNNNN", optionally
// followed by three more characters. Foreign names give nullopt.
struct BackupName {
    int year, month, day, hour;
    int index;
};
std::optional<BackupName> ParseBackupName(const std::string& base, const std::string& name);

}  // namespace pellwin::logs
