#include "oss/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pellwin::oss::core {
namespace {

Error sysError(const char* what, const std::string& path) {
    return Error::Format("oss: %s %s: %s", what, path, std::strerror(errno));
}

}  // namespace

FileReader::~FileReader() {
    if (f_) std::fclose(f_);
}

Result<size_t> FileReader::Read(uint8_t* buf, size_t n) {
    if (n == 0) return size_t{0};
    const size_t got = std::fread(buf, 1, n, f_);
    if (got > 0) return got;
    if (std::ferror(f_)) return Error("oss: reading local file failed");
    return Error::Eof();
}

Result<std::unique_ptr<FileReader>> OpenFileReader(const std::string& path, uint64_t* size) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return sysError("open", path);
    struct stat st{};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return Error::Format("oss: %s is no regular file", path);
    }
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return std::make_unique<FileReader>(f);
}

Result<FILE*> SpillFile() {
    FILE* f = std::tmpfile();
    if (!f) return sysError("create", "temporary file");
    return f;
}

Result<uint64_t> CopyToFile(Reader& r, FILE* f) {
    std::vector<uint8_t> buf(64 * 1024);
    uint64_t total = 0;
    for (;;) {
        auto got = r.Read(buf.data(), buf.size());
        const size_t n = got.hasValue() ? got.value() : 0;
        if (n > 0) {
            if (std::fwrite(buf.data(), 1, n, f) != n) return Error("oss: writing temporary file failed");
            total += n;
        }
        if (!got.ok()) {
            if (got.error().isEof()) break;
            return got.error();
        }
    }
    if (std::fflush(f) != 0) return Error("oss: writing temporary file failed");
    return total;
}

Status WriteAllFd(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return Error::Format("oss: writing local file: %s", std::strerror(errno));
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return Ok();
}

Result<std::unique_ptr<Replacement>> Replacement::Begin(const std::string& path) {
    std::string tmp = path + ".part-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return sysError("create", path + ".part-*");
    return std::unique_ptr<Replacement>(new Replacement(path, tmp, fd));
}

Replacement::~Replacement() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(tmp_.c_str());
    }
}

Status Replacement::Write(const char* data, size_t n) { return WriteAllFd(fd_, data, n); }

Status Replacement::Commit() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        ::unlink(tmp_.c_str());
        return sysError("finish", tmp_);
    }
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
        Error e = sysError("replace", path_);
        ::unlink(tmp_.c_str());
        return e;
    }
    return Ok();
}

}  // namespace pellwin::oss::core
