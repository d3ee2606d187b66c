#include "controller/httpc/mjpegstill.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "baselib/common/format.h"
#include "common/global/conf.h"

namespace pellwin::controller::httpc {

namespace {

std::string errnoText() { return std::strerror(errno); }

// Each missing element made 0700; existing ones are left as they are.
Status makeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return Error::Format("mkdir(%s), %s", part, errnoText());
    }
    return Ok();
}

Result<OwnedFd> openFolder() {
    const std::string path = StillFolderPath();
    if (auto made = makeFolders(path); !made) return made.error();
    OwnedFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) return Error::Format("open(%s), %s", path, errnoText());
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) return Error::Format("fstat(%s), %s", path, errnoText());
    if (st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
        return Error::Format("%s: not the agent's own folder of mode 0700", path);
    return Result<OwnedFd>(std::move(dir));
}

std::string randomHex(size_t n) {
    unsigned char raw[16] = {};
    if (n > sizeof raw) n = sizeof raw;
    if (RAND_bytes(raw, static_cast<int>(n)) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kHex[raw[i] >> 4]);
        out.push_back(kHex[raw[i] & 0x0F]);
    }
    return out;
}

Status writeAll(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Error::Format("write, %s", errnoText());
        done += static_cast<size_t>(n);
    }
    return Ok();
}

}  // namespace

OwnedFd::~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
}

OwnedFd& OwnedFd::operator=(OwnedFd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

std::string StillFolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') return std::string(runtime) + "/pellwin/mjpeg";
    std::string cache = global::PrivateConf.CloudConfig.CacheDir;
    if (cache.empty()) cache = "./cloud_cache";
    return cache + "/mjpeg";
}

Result<OwnedFd> WriteStill(const std::string& did, const uint8_t* data, size_t size) {
    auto dir = openFolder();
    if (!dir.ok()) return dir.error();
    const int d = dir.value().get();
    const std::string name = did + ".jpg";
    struct stat st {};
    if (::fstatat(d, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        return Error::Format("%s: not a regular file", name);
    const std::string suffix = randomHex(8);
    if (suffix.empty()) return Error("RAND_bytes failed");
    const std::string temp = "." + did + "." + suffix + ".tmp";
    OwnedFd file(::openat(d, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) return Error::Format("openat(%s), %s", temp, errnoText());
    if (auto w = writeAll(file.get(), data, size); !w) {
        ::unlinkat(d, temp.c_str(), 0);
        return w.error();
    }
    if (::renameat(d, temp.c_str(), d, name.c_str()) != 0) {
        const std::string why = errnoText();
        ::unlinkat(d, temp.c_str(), 0);
        return Error::Format("renameat(%s), %s", name, why);
    }
    return Result<OwnedFd>(std::move(file));
}

}  // namespace pellwin::controller::httpc
