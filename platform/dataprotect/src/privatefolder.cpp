/*
 * Makes and checks folders and files that only the effective user can open, and finds the home and
 * cache folders. Making and checking are separate steps: makePrivateFolders accepts names that
 * already exist, and only checkPrivateFolder looks at type, owner and mode. Failures put their
 * reason in `error`, which success leaves untouched.
 */
#include "ostrel/privatefolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pwd.h>

#include "keyfile.h"

namespace ostrel::dataprotect {

namespace detail {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* pw = ::getpwuid(::geteuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

}  // namespace detail

// An empty result means no fault: 0700 and 0600 pass, 0640 does not.
std::string ownerAndModeFault(const struct stat& st) {
    if (st.st_uid != ::geteuid()) return "owned by another user";
    if (st.st_mode & (S_IRWXG | S_IRWXO)) return "open to group or others";
    return std::string();
}

bool makePrivateFolders(const std::string& folder, std::string& error) {
    if (folder.empty()) return true;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash: "/a/b" gives "/a", then the whole path as
        // find returns npos.
        pos = folder.find('/', pos + 1);
        const std::string part = folder.substr(0, pos);
        if (part.empty()) continue;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool checkPrivateFolder(const std::string& folder, std::string& error) {
    struct stat st {};
    // lstat looks at a link itself, so a link to a directory is refused.
    if (::lstat(folder.c_str(), &st) != 0) {
        error = "refused folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "refused folder " + folder + ": not a directory";
        return false;
    }
    const std::string fault = ownerAndModeFault(st);
    if (!fault.empty()) {
        error = "refused folder " + folder + ": " + fault;
        return false;
    }
    return true;
}

int createPrivateFile(const std::string& path, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(path.c_str());
    // O_EXCL fails on whatever was not unlinked above, so 0600 applies to a new file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) error = std::strerror(errno);
    return fd;
}

std::string defaultCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string base = cache && cache[0] == '/' ? std::string(cache) : detail::homeFolder() + "/.cache";
    return base + "/ostrel";
}

}  // namespace ostrel::dataprotect
