/*
 * Loads the 32-byte key from its file, making the file first when there is none. readKey sorts the
 * outcome into usable, missing or refused, and only missing leads on to createKey, so a suspect
 * file is reported and never replaced. createKey does not hand back the key it made;
 * loadOrCreateKey reads the file again, so processes that start together end up with the same key.
 */
#include "keyfile.h"

#include "ostrel/privatefolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>

namespace ostrel::dataprotect::detail {

namespace {

// Call this straight after the failing call, before anything else can change errno.
std::string errnoText() { return std::strerror(errno); }

bool makeFolders(const std::string& folder, std::string& error) {
    if (makePrivateFolders(folder, error)) return true;
    error = "dataprotect: " + error;
    return false;
}

// A single write may take only part of the data, so it loops until all is written; false means the
// file is incomplete.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Missing is kept apart from Refused because it alone allows a new key to be made.
enum class ReadResult { Ok, Missing, Refused };

ReadResult readKey(const std::string& path, std::string& key, std::string& error) {
    // With O_NOFOLLOW a link in the last path component fails with ELOOP, which gets its own
    // message below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        error = errno == ELOOP ? "dataprotect: refused key file " + path + ": a symbolic link"
                               : "dataprotect: cannot read key file " + path + ": " + errnoText();
        return ReadResult::Refused;
    }
    struct stat st {};
    ReadResult result = ReadResult::Refused;
    // The checks use the open descriptor, so they describe the very file that is read below, even
    // if the path is changed meanwhile.
    if (::fstat(fd, &st) != 0) {
        error = "dataprotect: cannot read key file " + path + ": " + errnoText();
    } else if (!S_ISREG(st.st_mode)) {
        error = "dataprotect: refused key file " + path + ": not a regular file";
    } else if (const std::string fault = ownerAndModeFault(st); !fault.empty()) {
        // The chmod hint appears only when this user owns the file; for another owner's file it
        // would not help.
        error = "dataprotect: refused key file " + path + ": " + fault +
                (st.st_uid == ::geteuid() ? " (chmod 600 it)" : "");
    } else if (st.st_size != static_cast<off_t>(kKeySize)) {
        error = "dataprotect: refused key file " + path + ": not a key of " + std::to_string(kKeySize) + " bytes";
    } else {
        std::string bytes(kKeySize, '\0');
        size_t done = 0;
        while (done < kKeySize) {
            const ssize_t n = ::read(fd, bytes.data() + done, kKeySize - done);
            if (n < 0 && errno == EINTR) continue;
            // End of file before 32 bytes, or a read error, leaves done short; the partial key is
            // then wiped and refused.
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (done == kKeySize) {
            key = std::move(bytes);
            result = ReadResult::Ok;
        } else {
            OPENSSL_cleanse(bytes.data(), bytes.size());
            error = "dataprotect: cannot read key file " + path;
        }
    }
    ::close(fd);
    return result;
}

// Writes a fresh key into a private temporary file and links it into place,
// so the key file never exists half-written and an existing one is never
// replaced.
bool createKey(const std::string& path, std::string& error) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (!makeFolders(folder, error)) return false;

    std::string key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1) {
        error = "dataprotect: no random bytes for a new key";
        return false;
    }
    // The temporary file sits in the same folder because a hard link cannot cross file systems.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        OPENSSL_cleanse(key.data(), key.size());
        error = "dataprotect: cannot make key file " + path + ": " + errnoText();
        return false;
    }
    // Mode, content and fsync must all succeed before the link below, so the final name never
    // points at an incomplete key.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, key) && ::fsync(fd) == 0;
    OPENSSL_cleanse(key.data(), key.size());
    ::close(fd);
    // link fails rather than overwrite. EEXIST means another process was first, which counts as
    // success here: its key stays and ours goes with the temporary file.
    if (ok && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        error = "dataprotect: cannot make key file " + path + ": " + errnoText();
        ok = false;
    } else if (!ok) {
        error = "dataprotect: cannot write key file " + path;
    }
    ::unlink(tmp.c_str());
    return ok;
}

}  // namespace

bool loadOrCreateKey(const std::string& path, std::string& key, std::string& error) {
    switch (readKey(path, key, error)) {
    case ReadResult::Ok: return true;
    case ReadResult::Refused: return false;
    case ReadResult::Missing: break;
    }
    if (!createKey(path, error)) return false;
    // Read back what landed: ours, or another process's made a moment earlier.
    if (readKey(path, key, error) == ReadResult::Ok) return true;
    // A missing file sets no error in readKey, so the message is supplied here.
    if (error.empty()) error = "dataprotect: key file " + path + " vanished after it was made";
    return false;
}

}  // namespace ostrel::dataprotect::detail
