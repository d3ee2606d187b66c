#pragma once
// Keys drawn fresh for each test: a settings file (mode 0600) holding them,
// named by OSTREL_SETTINGS_FILE and loaded into the global store; undone when
// the object goes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace drevik_test {

class GeneratedKeys {
public:
    GeneratedKeys();
    ~GeneratedKeys();
    GeneratedKeys(const GeneratedKeys&) = delete;
    GeneratedKeys& operator=(const GeneratedKeys&) = delete;

    const std::array<uint8_t, 16>& packetKey() const { return packet_; }
    const std::array<uint8_t, 32>& passwordKey() const { return password_; }

    // Replaces the file's content (extra lines, broken values) and reloads.
    void rewrite(const std::string& content);
    const std::string& path() const { return path_; }

private:
    std::array<uint8_t, 16> packet_{};
    std::array<uint8_t, 32> password_{};
    std::string path_;
};

std::string hex(const uint8_t* data, size_t len);
std::vector<uint8_t> randomBytes(size_t n, uint64_t seed);

}  // namespace drevik_test
