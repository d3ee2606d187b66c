// The keys shared with the cameras and the library's other settings, from
// the settings reader.
#include <cstring>

#include "mirv_common.h"
#include "ostrel/settings_c.h"
#include "utl_log.h"

namespace {

int readKey(const char* name, uint8_t* key, int len) {
    uint8_t buf[64];
    int n = ostrel_settings_bytes(name, buf, static_cast<int>(sizeof buf));
    if (n != len) {
        UTL_LOG(UTL_LOG_ERROR, "MIRV_COM", "setting %s must hold %d bytes", name, len);
        explicit_bzero(buf, sizeof buf);
        return -1;
    }
    std::memcpy(key, buf, static_cast<size_t>(len));
    explicit_bzero(buf, sizeof buf);
    return 0;
}

}  // namespace

int mirv_get_packet_key(uint8_t key[MIRV_PACKET_KEY_LEN]) {
    return key ? readKey("drevik_packet_key", key, MIRV_PACKET_KEY_LEN) : -1;
}

int mirv_get_password_key(uint8_t key[MIRV_PASSWORD_KEY_LEN]) {
    return key ? readKey("drevik_password_key", key, MIRV_PASSWORD_KEY_LEN) : -1;
}

uint16_t mirv_get_camera_port(void) {
    const long long port = ostrel_settings_int("drevik_camera_port", 9101);
    return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : uint16_t{9101};
}

uint32_t mirv_get_login_timeout_s(void) {
    const long long seconds = ostrel_settings_int("drevik_login_timeout_s", 10);
    if (seconds < 1 || seconds > 3600) {
        UTL_LOG(UTL_LOG_ERROR, "MIRV_COM", "setting drevik_login_timeout_s %lld is out of range; 10 used", seconds);
        return 10;
    }
    return static_cast<uint32_t>(seconds);
}
