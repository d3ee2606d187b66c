#include "ostrel/pidfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ostrel::proc {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The folder exists (made 0700 when missing), is a real folder of this user
// and nobody else may write into it.
bool privateFolder(const std::string& path, std::string* error) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        setError(error, "cannot make " + path + ": " + std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        setError(error, path + " is not a folder");
        return false;
    }
    if (info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
        setError(error, path + " is not a private folder of this user");
        return false;
    }
    return true;
}

}  // namespace

std::string pidFileFolder(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && runtime[0] == '/') {
        folder = std::string(runtime) + "/ostrel";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
        folder = base + "/ostrel-" + std::to_string(::getuid());
    }
    return privateFolder(folder, error) ? folder : std::string();
}

std::optional<pid_t> parsePidFile(std::string_view content) {
    if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
    if (content.empty() || content.size() > 19) return std::nullopt;
    long long value = 0;
    for (char c : content) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value <= 1 || value > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return static_cast<pid_t>(value);
}

std::optional<pid_t> readPidFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    char buffer[32];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // More than fits is no PID file of ours.
    if (got <= 0 || static_cast<size_t>(got) == sizeof buffer) return std::nullopt;
    return parsePidFile(std::string_view(buffer, static_cast<size_t>(got)));
}

bool writePidFile(const std::string& path, pid_t pid, std::string* error) {
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        setError(error, "cannot write " + temporary + ": " + std::strerror(errno));
        return false;
    }
    const std::string text = std::to_string(pid) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool removePidFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace ostrel::proc
