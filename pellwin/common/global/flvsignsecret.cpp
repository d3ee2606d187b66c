#include "common/global/flvsignsecret.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/global/flvsign.h"
#include "logs/qelog.h"

namespace pellwin::global {

namespace {

constexpr const char* kSecretFileName = "flv_sign.secret";

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

Error sysError(const std::string& what, const std::string& path) {
    return Error::Format("%s %s: %s", what, path, std::string(std::strerror(errno)));
}

Result<std::string> readSecret(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return sysError("stat", path);
    if (!S_ISREG(st.st_mode)) return Error::Format("secret file %s is not a regular file", path);
    if (st.st_uid != ::geteuid()) return Error::Format("secret file %s is owned by another user", path);
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return Error::Format("secret file %s is open to group or others", path);
    std::string secret(kFlvSignSecretLen + 1, '\0');
    size_t got = 0;
    while (got < secret.size()) {
        const ssize_t n = ::read(fd, secret.data() + got, secret.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return sysError("read", path);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != kFlvSignSecretLen)
        return Error::Format("secret file %s does not hold %d bytes", path, static_cast<int>(kFlvSignSecretLen));
    secret.resize(got);
    return secret;
}

bool writeAll(int fd, const std::string& data) {
    size_t put = 0;
    while (put < data.size()) {
        const ssize_t n = ::write(fd, data.data() + put, data.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// Written whole under a private name, then linked in place: a concurrent
// starter never reads half a secret, and an existing file is never replaced.
Status createSecret(const std::string& path) {
    std::string secret(kFlvSignSecretLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(secret.data()), static_cast<int>(secret.size())) != 1)
        return Error("RAND_bytes failed");
    const std::string tmp = path + ".new." + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    {
        Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) return sysError("create", tmp);
        if (!writeAll(fd.get(), secret)) {
            const Error err = sysError("write", tmp);
            ::unlink(tmp.c_str());
            return err;
        }
    }
    const int linked = ::link(tmp.c_str(), path.c_str());
    const int linkErrno = errno;
    ::unlink(tmp.c_str());
    if (linked != 0 && linkErrno != EEXIST) {
        errno = linkErrno;
        return sysError("create", path);
    }
    return Ok();
}

}  // namespace

std::string FlvSignSecretPath(const std::string& confPath) {
    const std::filesystem::path dir = std::filesystem::path(confPath).parent_path();
    return (dir.empty() ? std::filesystem::path(kSecretFileName) : dir / kSecretFileName).string();
}

Result<std::string> LoadFlvSignSecretFile(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() >= 0) return readSecret(fd.get(), path);
        if (errno == ELOOP) return Error::Format("secret file %s is a symbolic link", path);
        if (errno != ENOENT) return sysError("open", path);
        if (attempt == 0) {
            Status made = createSecret(path);
            if (!made) return made.error();
        }
    }
    return Error::Format("secret file %s vanished while being made", path);
}

Status InitFlvSignSecret(const std::string& confPath, const std::string& override) {
    if (!override.empty()) {
        SetFlvSignSecret(override);
        return Ok();
    }
    const std::string path = FlvSignSecretPath(confPath);
    Result<std::string> secret = LoadFlvSignSecretFile(path);
    if (!secret) {
        logs::DefaultLog()->Errorf("InitFlvSignSecret, secret file refused: %s.", secret.error());
        return secret.error();
    }
    SetFlvSignSecret(std::move(secret).value());
    return Ok();
}

}  // namespace pellwin::global
