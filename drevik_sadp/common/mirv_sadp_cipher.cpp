#include "mirv_sadp_cipher.h"

#include <cstring>

#include "mirv_common.h"
#include "ostrel/settings_c.h"
#include "utl_log.h"

namespace {

// The common module's key type for a 128-bit key; with no key given it takes
// the first 16 bytes of the password key, which is the library key.
constexpr int kAes128 = 0;

}  // namespace

int mirv_sadp_build_iv(uint64_t t, uint8_t iv[MIRV_SADP_IV_LEN]) {
    uint8_t fixed[16];
    int n = ostrel_settings_bytes("drevik_sadp_iv_bytes", fixed, static_cast<int>(sizeof fixed));
    if (n != MIRV_SADP_IV_FIXED_LEN) {
        UTL_LOG(UTL_LOG_ERROR, "MIRV_COM", "setting %s must hold %d bytes", "drevik_sadp_iv_bytes",
                MIRV_SADP_IV_FIXED_LEN);
        std::memset(iv, 0, MIRV_SADP_IV_LEN);
        explicit_bzero(fixed, sizeof fixed);
        return -1;
    }
    for (int i = 0; i < MIRV_SADP_IV_FIXED_LEN; ++i) {
        iv[2 * i] = static_cast<uint8_t>(t >> (8 * i));
        iv[2 * i + 1] = fixed[i];
    }
    explicit_bzero(fixed, sizeof fixed);
    return 0;
}

int mirv_sadp_encrypt_data(const uint8_t iv[MIRV_SADP_IV_LEN], const uint8_t* in, uint32_t in_len, uint8_t* out,
                           uint32_t* out_len) {
    return mirv_aes_cbc_encrypt_data(kAes128, nullptr, iv, in, in_len, out, out_len);
}

// The shared routine checks the whole padding, as the other CBC decryptors do.
int mirv_aes_cbc_decrypt_data(const uint8_t* iv, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_cap) {
    const int rc = mirv_aes_cbc_decrypt_data(kAes128, nullptr, iv, in, in_len, out, out_cap);
    if (rc == MIRV_COM_CIPHER_FAILED && out_cap) *out_cap = 0;
    return rc;
}
