#include "logs/rollinglogger.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "baselib/common/files.h"
#include "baselib/common/format.h"
#include "baselib/common/syserror.h"

namespace pellwin::logs {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirMode = 0700;

std::string dirOf(const std::string& path) {
    auto s = path.rfind('/');
    if (s == std::string::npos) return ".";
    return s == 0 ? "/" : path.substr(0, s);
}

std::string baseOf(const std::string& path) {
    auto s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

std::tm localOf(std::chrono::system_clock::time_point t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

bool digits(const std::string& s, size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

struct DirEntry {
    std::string name;
    bool isDir;
};

bool listDir(const std::string& dir, std::vector<DirEntry>& out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st {};
        bool isDir = ::lstat((dir + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        out.push_back({n, isDir});
    }
    ::closedir(d);
    return true;
}

}  // namespace

std::optional<BackupName> ParseBackupName(const std::string& base, const std::string& name) {
    size_t n = base.size();
    if (name.size() != n + 19 && name.size() != n + 22) return std::nullopt;
    if (name.compare(0, n, base) != 0) return std::nullopt;
    if (name[n] != '-' || name[n + 9] != '-' || name[n + 12] != '-') return std::nullopt;
    BackupName b{};
    int ymd = 0;
    if (!digits(name, n + 1, 8, ymd) || !digits(name, n + 10, 2, b.hour) || !digits(name, n + 13, 6, b.index))
        return std::nullopt;
    b.year = ymd / 10000;
    b.month = ymd / 100 % 100;
    b.day = ymd % 100;
    if (b.month < 1 || b.month > 12 || b.day < 1 || b.day > 31 || b.hour > 23) return std::nullopt;
    return b;
}

Logger::~Logger() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        (void)closeLocked();
    }
    if (millCh_) millCh_->Close();
    if (mill_.joinable()) mill_.join();
}

int64_t Logger::maxBytes() const { return static_cast<int64_t>(MaxSize == 0 ? 100 : MaxSize) * 1048576; }

Result<size_t> Logger::Write(const uint8_t* p, size_t n) {
    std::lock_guard<std::mutex> lock(mu_);
    int64_t max = maxBytes();
    if (static_cast<int64_t>(n) > max)
        return Error::Format("write length %d exceeds maximum file size %d", n, max);
    if (fd_ < 0) {
        auto st = openExistingOrNew(n);
        if (!st) return st.error();
    }
    if (size_ + static_cast<int64_t>(n) > max) {
        auto st = rotateLocked();
        if (!st) return st.error();
    }
    size_t done = 0;
    while (done < n) {
        ssize_t k = ::write(fd_, p + done, n - done);
        if (k < 0) {
            if (errno == EINTR) continue;
            size_ += static_cast<int64_t>(done);
            return Result<size_t>(done, PathError("write", Filename, errno));
        }
        done += static_cast<size_t>(k);
    }
    size_ += static_cast<int64_t>(done);
    return done;
}

Status Logger::Close() {
    std::lock_guard<std::mutex> lock(mu_);
    return closeLocked();
}

Status Logger::closeLocked() {
    if (fd_ < 0) return Ok();
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return PathError("close", Filename, errno);
    return Ok();
}

Status Logger::Rotate() {
    std::lock_guard<std::mutex> lock(mu_);
    return rotateLocked();
}

Status Logger::rotateLocked() {
    auto st = closeLocked();
    if (!st) return st;
    st = openNew();
    if (!st) return st;
    requestRetention();
    return Ok();
}

Status Logger::openExistingOrNew(size_t n) {
    requestRetention();
    struct stat st {};
    if (::stat(Filename.c_str(), &st) != 0) {
        if (errno == ENOENT) return openNew();
        return Error::Format("error getting log file info: %s", PathError("stat", Filename, errno));
    }
    if (static_cast<int64_t>(n) + st.st_size >= maxBytes()) return rotateLocked();
    int fd = ::open(Filename.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC, kFileMode);
    if (fd < 0) return openNew();
    // An older file may be readable by others; log lines are not.
    ::fchmod(fd, kFileMode);
    fd_ = fd;
    size_ = st.st_size;
    return Ok();
}

Status Logger::openNew() {
    auto made = common::MakeDirs(dirOf(Filename), kDirMode);
    if (!made) return Error::Format("can't make directories for new logfile: %s", made.error());
    struct stat st {};
    if (::stat(Filename.c_str(), &st) == 0) {
        std::string to = backupName();
        if (::rename(Filename.c_str(), to.c_str()) != 0)
            return Error::Format("can't rename log file: %s", PathError("rename", Filename, errno));
    }
    int fd = ::open(Filename.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (fd < 0) return Error::Format("can't open new logfile: %s", PathError("open", Filename, errno));
    ::fchmod(fd, kFileMode);
    fd_ = fd;
    size_ = 0;
    return Ok();
}

int Logger::highestIndexToday(const std::tm& now) const {
    std::vector<DirEntry> entries;
    if (!listDir(dirOf(Filename), entries)) return 0;
    std::string base = baseOf(Filename);
    int highest = 0;
    for (const auto& e : entries) {
        if (e.isDir) continue;
        auto b = ParseBackupName(base, e.name);
        if (!b) continue;
        if (b->year == now.tm_year + 1900 && b->month == now.tm_mon + 1 && b->day == now.tm_mday)
            highest = std::max(highest, b->index);
    }
    return highest;
}

std::string Logger::backupName() {
    std::tm now = localOf(Now());
    int d = now.tm_mday, h = now.tm_hour;
    if (day_ == 0) {
        day_ = d;
        hour_ = h;
        dayIdx_ = 1 + highestIndexToday(now);
    } else if (d == day_ && h == hour_) {
        if (++dayIdx_ > 999999) dayIdx_ = 1;
    } else {
        day_ = d;
        hour_ = h;
        dayIdx_ = 1;
    }
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H", &now);
    return Sprintf("%s-%s", Filename, Sprintf("%s-%06d", std::string(stamp), dayIdx_));
}

void Logger::requestRetention() {
    std::call_once(startMill_, [this] {
        millCh_ = std::make_unique<Channel<int>>(1);
        mill_ = std::thread([this] { retentionLoop(); });
    });
    // One slot: requests made while a pass is pending merge into it.
    std::lock_guard<std::mutex> lock(passMu_);
    if (millCh_->TrySend(1)) ++pending_;
}

void Logger::retentionLoop() {
    while (millCh_->Recv()) {
        retentionPass();
        std::lock_guard<std::mutex> lock(passMu_);
        --pending_;
        passCv_.notify_all();
    }
}

void Logger::WaitRetention() {
    std::unique_lock<std::mutex> lock(passMu_);
    passCv_.wait(lock, [&] { return pending_ == 0; });
}

void Logger::retentionPass() {
    if (MaxBackups == 0 && MaxAge == 0 && !Compress) return;
    std::vector<DirEntry> entries;
    std::string dir = dirOf(Filename);
    if (!listDir(dir, entries)) return;  // "can't read log file directory": reported nowhere
    std::string base = baseOf(Filename);
    struct Backup {
        std::string name;
        std::string key;  // the name without a three-character ending
        // The name's hour in seconds ×1000 plus its index: orders backups of
        // one hour by index, and reads as milliseconds against the age cut-off.
        int64_t orderKey;
    };
    std::vector<Backup> backups;
    for (const auto& e : entries) {
        if (e.isDir) continue;
        auto b = ParseBackupName(base, e.name);
        if (!b) continue;
        // The name holds local date and hour: read it as local time.
        std::tm tm{};
        tm.tm_year = b->year - 1900;
        tm.tm_mon = b->month - 1;
        tm.tm_mday = b->day;
        tm.tm_hour = b->hour;
        tm.tm_isdst = -1;
        std::time_t t = ::mktime(&tm);
        if (t == static_cast<std::time_t>(-1)) continue;
        backups.push_back({e.name, e.name.substr(0, base.size() + 19), static_cast<int64_t>(t) * 1000 + b->index});
    }
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) { return a.orderKey > b.orderKey; });

    std::vector<bool> remove(backups.size(), false);
    if (MaxBackups > 0 && static_cast<int>(backups.size()) > MaxBackups) {
        std::vector<std::string> seen;
        for (size_t i = 0; i < backups.size(); ++i) {
            if (std::find(seen.begin(), seen.end(), backups[i].key) == seen.end()) seen.push_back(backups[i].key);
            if (static_cast<int>(seen.size()) > MaxBackups) remove[i] = true;
        }
    }
    if (MaxAge > 0) {
        int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count();
        int64_t cutoff = nowMs - static_cast<int64_t>(MaxAge) * 24 * 3600 * 1000;
        for (size_t i = 0; i < backups.size(); ++i)
            if (backups[i].orderKey < cutoff) remove[i] = true;
    }
    for (size_t i = 0; i < backups.size(); ++i)
        if (remove[i]) ::unlink((dir + "/" + backups[i].name).c_str());
}

}  // namespace pellwin::logs
