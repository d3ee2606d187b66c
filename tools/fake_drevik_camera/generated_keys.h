#pragma once
// Keys drawn fresh for one test process: a settings file (mode 0600) with the
// packet, password and device-file keys, named by OSTREL_SETTINGS_FILE and
// loaded into the global store, so the library under test and this fake
// camera share keys no other run uses. Undone when the object goes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fake_drevik {

class GeneratedKeys {
public:
    GeneratedKeys();
    ~GeneratedKeys();
    GeneratedKeys(const GeneratedKeys&) = delete;
    GeneratedKeys& operator=(const GeneratedKeys&) = delete;

    const std::array<uint8_t, 16>& packetKey() const { return packet_; }
    const std::array<uint8_t, 32>& passwordKey() const { return password_; }
    // device_file_key: what firmware, configuration and custom files are scrambled with.
    const std::array<uint8_t, 16>& deviceFileKey() const { return device_file_; }
    const std::string& path() const { return path_; }

    // The settings lines of the three keys, as the file first holds them.
    std::string settingsText() const;
    // Replaces the file's content (extra lines, broken values) and reloads.
    void rewrite(const std::string& content);

private:
    std::array<uint8_t, 16> packet_{};
    std::array<uint8_t, 32> password_{};
    std::array<uint8_t, 16> device_file_{};
    std::string path_;
};

// Lower-case hexadecimal, as the settings file holds keys.
std::string hex(const uint8_t* data, size_t len);

}  // namespace fake_drevik
