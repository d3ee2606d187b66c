#include "test_keys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "ostrel/settings.h"

namespace drevik_test {

std::string hex(const uint8_t* data, size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < len; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

std::vector<uint8_t> randomBytes(size_t n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

GeneratedKeys::GeneratedKeys() {
    std::random_device rd;
    for (auto& b : packet_) b = static_cast<uint8_t>(rd());
    for (auto& b : password_) b = static_cast<uint8_t>(rd());
    char tmpl[] = "/tmp/drevik-keys-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    path_ = tmpl;
    rewrite("drevik_packet_key = " + hex(packet_.data(), packet_.size()) + "\n" +
            "drevik_password_key = " + hex(password_.data(), password_.size()) + "\n");
}

GeneratedKeys::~GeneratedKeys() {
    unlink(path_.c_str());
    unsetenv("OSTREL_SETTINGS_FILE");
    ostrel::settings::reloadGlobal();
}

void GeneratedKeys::rewrite(const std::string& content) {
    {
        std::ofstream out(path_, std::ios::trunc);
        out << content;
    }
    chmod(path_.c_str(), 0600);
    setenv("OSTREL_SETTINGS_FILE", path_.c_str(), 1);
    ostrel::settings::reloadGlobal();
}

}  // namespace drevik_test
