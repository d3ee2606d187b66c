/*
 * Draws random keys, writes them as text to a temporary file and makes the process read its
 * settings from there. The constructor creates the file and leaves the filling, the environment
 * variable and the reload to rewrite(), which tests can call again with other content.
 */
#include "fake_drevik_camera/generated_keys.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "ostrel/settings.h"

namespace fake_drevik {

std::string hex(const uint8_t* data, size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < len; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

GeneratedKeys::GeneratedKeys() {
    if (RAND_bytes(packet_.data(), static_cast<int>(packet_.size())) != 1 ||
        RAND_bytes(password_.data(), static_cast<int>(password_.size())) != 1 ||
        RAND_bytes(device_file_.data(), static_cast<int>(device_file_.size())) != 1)
        throw std::runtime_error("no random bytes for the test keys");
    char name[] = "/tmp/ostrel-test-keys-XXXXXX";
    const int fd = mkstemp(name);  // made 0600
    if (fd < 0) throw std::runtime_error("cannot create the test keys file");
    close(fd);
    // mkstemp has replaced the X's in name by now, and rewrite() needs path_ to open the file.
    path_ = name;
    rewrite(settingsText());
}

GeneratedKeys::~GeneratedKeys() {
    unlink(path_.c_str());
    unsetenv("OSTREL_SETTINGS_FILE");
    // Reloaded after the variable is cleared, so that the environment no longer names the deleted
    // file.
    ostrel::settings::reloadGlobal();
}

std::string GeneratedKeys::settingsText() const {
    return "drevik_packet_key = " + hex(packet_.data(), packet_.size()) + "\n" +
           "drevik_password_key = " + hex(password_.data(), password_.size()) + "\n" +
           "device_file_key = " + hex(device_file_.data(), device_file_.size()) + "\n";
}

void GeneratedKeys::rewrite(const std::string& content) {
    // Without O_CREAT a file that is gone stays gone, and the call ends in the throw below.
    const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const bool written =
        fd >= 0 && fchmod(fd, 0600) == 0 && write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    if (fd >= 0) close(fd);
    if (!written) {
        // If the constructor made this call, the throw keeps the destructor from running, so the
        // file is removed here.
        unlink(path_.c_str());
        throw std::runtime_error("cannot write the test keys file");
    }
    setenv("OSTREL_SETTINGS_FILE", path_.c_str(), 1);
    ostrel::settings::reloadGlobal();
}

}  // namespace fake_drevik
