#include "baselib/common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "baselib/common/syserror.h"

namespace pellwin::common {

bool IsDir(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status MakeDirs(const std::string& dir, unsigned mode) {
    if (dir.empty()) return Ok();
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Ok();
        return PathError("mkdir", dir, ENOTDIR);
    }
    // Parents first, then this one.
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    auto slash = trimmed.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        auto st2 = MakeDirs(trimmed.substr(0, slash), mode);
        if (!st2) return st2;
    }
    if (::mkdir(trimmed.c_str(), mode) != 0) {
        int err = errno;
        if (err == EEXIST && IsDir(trimmed)) return Ok();
        return PathError("mkdir", trimmed, err);
    }
    return Ok();
}

Status CreateDir(const std::string& path) {
    auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return Ok();
    std::string dir = path.substr(0, cut + 1);
    if (dir.empty()) return Ok();
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return MakeDirs(dir, 0755);
}

Status WriteWhole(const std::string& path, const Bytes& data, unsigned mode, bool wrapCreate, bool exactMode) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | (exactMode ? O_NOFOLLOW : 0), mode);
    if (fd < 0) {
        Error e = PathError("open", path, errno);
        return wrapCreate ? Error::Format("os.Create(), %s", e) : e;
    }
    if (exactMode && ::fchmod(fd, mode) != 0) {
        Error e = PathError("chmod", path, errno);
        ::close(fd);
        return e;
    }
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Error e = PathError("write", path, errno);
            ::close(fd);
            return e;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return PathError("close", path, errno);
    return Ok();
}

Status CreateFile(const std::string& path, const Bytes& data) {
    auto st = CreateDir(path);
    if (!st) return Error::Format("CreateDir(), %s", st.error());
    return WriteWhole(path, data, 0666, true);
}

Status CreatePrivateFile(const std::string& path, const Bytes& data) {
    auto st = CreateDir(path);
    if (!st) return Error::Format("CreateDir(), %s", st.error());
    return WriteWhole(path, data, 0600, true, true);
}

Result<Bytes> ReadAll(int fd, const std::string& path) {
    Bytes out;
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Result<Bytes>(std::move(out), PathError("read", path, errno));
        }
        if (n == 0) return out;
        out.insert(out.end(), buf, buf + n);
    }
}

Result<Bytes> ReadFileToByte(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error::Format("os.Open(%s), %s", path, PathError("open", path, errno));
    auto r = ReadAll(fd, path);
    ::close(fd);
    return r;
}

Result<Bytes> LoadFileToByte(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return PathError("open", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Error e = PathError("stat", path, errno);
        ::close(fd);
        return e;
    }
    Bytes out(static_cast<size_t>(st.st_size));
    ssize_t n = out.empty() ? 0 : ::read(fd, out.data(), out.size());
    int err = errno;
    ::close(fd);
    if (n < 0) return Result<Bytes>(Bytes(), PathError("read", path, err));
    if (static_cast<size_t>(n) < out.size()) {
        out.resize(static_cast<size_t>(n));
        return Result<Bytes>(std::move(out), Error::Eof());
    }
    return out;
}

}  // namespace pellwin::common
