#include "util/util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <random>
#include <vector>

#include "baselib/common/files.h"
#include "baselib/common/format.h"
#include "baselib/common/syserror.h"
#include "baselib/crypto/md5.h"

namespace pellwin::util {
namespace {

// The process-wide generator, seeded with the time in nanoseconds.
std::mt19937_64& generator(std::unique_lock<std::mutex>& lock) {
    static std::mutex mu;
    static std::mt19937_64 gen(static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count()));
    lock = std::unique_lock<std::mutex>(mu);
    return gen;
}

}  // namespace

Status CreateDir(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return Ok();
    std::string dir = path.substr(0, slash);
    if (dir.empty()) return Ok();
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        // A file in the folder's place would make every later write fail.
        if (!S_ISDIR(st.st_mode)) return PathError("mkdir", dir, ENOTDIR);
        return Ok();
    }
    if (errno != ENOENT) return PathError("stat", dir, errno);
    return common::MakeDirs(dir, 0777);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !(::stat(path.c_str(), &st) != 0 && errno == ENOENT);
}

Status WriteFile(const std::string& path, const Bytes& data) {
    auto st = CreateDir(path);
    if (!st) return st;
    return common::WriteWhole(path, data, 0666, false);
}

Status CreateFile(const std::string& path, const Bytes& data) {
    auto st = CreateDir(path);
    if (!st) return Error::Format("CreateDir(), %s", st.error());
    return common::WriteWhole(path, data, 0666, true);
}

Status FileRemove(const std::string& path) {
    if (!FileExists(path)) return Ok();
    if (::remove(path.c_str()) != 0) return PathError("remove", path, errno);
    return Ok();
}

Result<Bytes> ReadFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return PathError("open", path, errno);
    auto r = common::ReadAll(fd, path);
    ::close(fd);
    return r;
}

std::string MD5(const Bytes& data) { return crypto::MD5(data); }
std::string Md5Encode(const Bytes& data) { return crypto::MD5(data); }

std::string GetUUID() {
    uuid_t id;
    uuid_generate_random(id);
    return HexEncode(std::string_view(reinterpret_cast<const char*>(id), sizeof id));
}

std::string GetUUIDCanonical() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_lower(id, text);
    return std::string(text, 36);
}

std::string GenLslatSignkey(const std::string& did, const std::string& lslat) {
    int n;
    {
        std::unique_lock<std::mutex> lock;
        auto& gen = generator(lock);
        n = static_cast<int>(std::uniform_int_distribution<int>(0, 9)(gen));
    }
    return GenLslatSignkey(did, lslat, n);
}

std::string GenLslatSignkey(const std::string& did, const std::string& lslat, int n) {
    std::string digest = crypto::MD5(Sprintf("%s-%s-%d", did, lslat, n));
    return Sprintf("$L%d$%s", n, digest);
}

std::string CleanPath(const std::string& path) {
    if (path.empty()) return ".";
    bool rooted = path[0] == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!rooted) parts.push_back("..");
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = rooted ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    return out.empty() ? "." : out;
}

TimeFileMgr NewTimeFileMgr(const std::string& dir) {
    std::string p = dir;
    for (char& c : p)
        if (c == '\\') c = '/';
    return TimeFileMgr{CleanPath(p), "%Y%m%d"};
}

std::string TimeFileMgr::DayFolder(int64_t unixSeconds) const {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, Format.c_str(), &tm);
    return SavePath + "/" + buf;
}

}  // namespace pellwin::util
