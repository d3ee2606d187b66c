// Payload encryption of the search library against the fake device's own
// OpenSSL implementation, with keys drawn fresh for the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mirv_sadp_cipher.h"
#include "pkcs7_cases.h"
#include "ostrel/settings.h"
#include "sadp_wire.h"

namespace {

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::vector<uint8_t> randomBytes(size_t n, std::mt19937_64& rng) {
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// A settings file with a random password key and IV bytes, for the library
// and the fake alike.
class CipherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        std::mt19937_64 rng(rd());
        passwordKey_ = randomBytes(32, rng);
        ivBytes_ = randomBytes(8, rng);
        char tmpl[] = "/tmp/sadp-keys-XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = tmpl;
        write("drevik_password_key = " + hex(passwordKey_) + "\ndrevik_sadp_iv_bytes = " + hex(ivBytes_) + "\n");
    }

    void TearDown() override {
        unlink(path_.c_str());
        unsetenv("OSTREL_SETTINGS_FILE");
        ostrel::settings::reloadGlobal();
    }

    void write(const std::string& content) {
        {
            std::ofstream out(path_, std::ios::trunc);
            out << content;
        }
        chmod(path_.c_str(), 0600);
        setenv("OSTREL_SETTINGS_FILE", path_.c_str(), 1);
        ostrel::settings::reloadGlobal();
    }

    std::vector<uint8_t> passwordKey_;
    std::vector<uint8_t> ivBytes_;
    std::string path_;
};

TEST_F(CipherTest, IvInterleavesTheTickWithTheFixedBytes) {
    const uint64_t t = 0x0807060504030201ULL;
    uint8_t iv[16];
    ASSERT_EQ(mirv_sadp_build_iv(t, iv), 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(iv[2 * i], i + 1) << "even position " << 2 * i;
        EXPECT_EQ(iv[2 * i + 1], ivBytes_[i]) << "odd position " << 2 * i + 1;
    }
    EXPECT_EQ(std::vector<uint8_t>(iv, iv + 16), fake_drevik::sadpIv(t));
}

TEST_F(CipherTest, IvSettingOfTheWrongSizeIsRefused) {
    write("drevik_password_key = " + hex(passwordKey_) + "\ndrevik_sadp_iv_bytes = 0102\n");
    uint8_t iv[16];
    std::memset(iv, 0xee, sizeof iv);
    EXPECT_EQ(mirv_sadp_build_iv(7, iv), -1);
    EXPECT_EQ(std::vector<uint8_t>(iv, iv + 16), std::vector<uint8_t>(16, 0));
}

TEST_F(CipherTest, EncryptedPayloadsPadAndDecryptOnTheDevice) {
    std::mt19937_64 rng(11);
    struct Row {
        uint32_t plain;
        int rc;
        uint32_t cipher;
    };
    // 1280 bytes of room: 16 -> 32 (a whole pad block), 1279 -> 1280, 1280 does not fit.
    const Row rows[] = {{1, 100, 16}, {15, 100, 16}, {16, 100, 32}, {1264, 100, 1280}, {1279, 100, 1280},
                        {1280, 255, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.plain);
        const uint64_t t = rng();
        std::vector<uint8_t> plain = randomBytes(row.plain, rng);
        uint8_t iv[16];
        ASSERT_EQ(mirv_sadp_build_iv(t, iv), 0);
        std::vector<uint8_t> out(1280);
        uint32_t outLen = 1280;
        ASSERT_EQ(mirv_sadp_encrypt_data(iv, plain.data(), row.plain, out.data(), &outLen), row.rc);
        if (row.rc != 100) continue;
        ASSERT_EQ(outLen, row.cipher);
        std::vector<uint8_t> back;
        ASSERT_TRUE(fake_drevik::sadpDecrypt(t, out.data(), outLen, &back));
        EXPECT_EQ(back, plain);
    }
}

TEST_F(CipherTest, DecryptionTakesTheDevicesPayloads) {
    std::mt19937_64 rng(12);
    for (uint32_t len : {0u, 1u, 16u, 100u, 1279u}) {
        const uint64_t t = rng();
        std::vector<uint8_t> plain = randomBytes(len, rng);
        std::vector<uint8_t> cipher;
        ASSERT_TRUE(fake_drevik::sadpEncrypt(t, plain, &cipher));
        uint8_t iv[16];
        ASSERT_EQ(mirv_sadp_build_iv(t, iv), 0);
        std::vector<uint8_t> out(1280);
        uint32_t cap = 1280;
        ASSERT_EQ(mirv_aes_cbc_decrypt_data(iv, cipher.data(), static_cast<uint32_t>(cipher.size()), out.data(), &cap),
                  100)
            << len;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + cap), plain);
    }
}

// Padding forged under the real key: last byte right, earlier pad bytes not.
std::vector<uint8_t> encryptRaw(const uint8_t* iv, std::vector<uint8_t> block) {
    // Unpadded CBC through the padded helper: encrypt block + 16 bytes of pad
    // and keep the first blocks, which CBC leaves independent of the tail.
    std::vector<uint8_t> out(block.size() + 16);
    uint32_t n = static_cast<uint32_t>(out.size());
    if (mirv_sadp_encrypt_data(iv, block.data(), static_cast<uint32_t>(block.size()), out.data(), &n) != 100) return {};
    out.resize(block.size());
    return out;
}

TEST_F(CipherTest, DecryptionRefusals) {
    uint8_t iv[16];
    ASSERT_EQ(mirv_sadp_build_iv(99, iv), 0);
    std::vector<uint8_t> good = encryptRaw(iv, std::vector<uint8_t>(32, 0x10));  // last block is pure padding
    ASSERT_EQ(good.size(), 32u);
    std::vector<uint8_t> out(64);
    struct Row {
        const char* what;
        const uint8_t* iv;
        const uint8_t* in;
        uint32_t len;
        uint8_t* out;
        bool capPointer;
        uint32_t cap;
        int rc;
    };
    const Row rows[] = {
        {"no IV", nullptr, good.data(), 32, out.data(), true, 64, 111},
        {"no input", iv, nullptr, 32, out.data(), true, 64, 111},
        {"length 0", iv, good.data(), 0, out.data(), true, 64, 111},
        {"no output", iv, good.data(), 32, nullptr, true, 64, 111},
        {"no capacity", iv, good.data(), 32, out.data(), false, 0, 111},
        {"not a block multiple", iv, good.data(), 31, out.data(), true, 64, 109},
        {"room below the input", iv, good.data(), 32, out.data(), true, 31, 255},
        {"fits exactly", iv, good.data(), 32, out.data(), true, 32, 100},
    };
    for (const Row& row : rows) {
        uint32_t cap = row.cap;
        EXPECT_EQ(mirv_aes_cbc_decrypt_data(row.iv, row.in, row.len, row.out, row.capPointer ? &cap : nullptr), row.rc)
            << row.what;
    }
    uint32_t cap = 64;
    ASSERT_EQ(mirv_aes_cbc_decrypt_data(iv, good.data(), 32, out.data(), &cap), 100);
    EXPECT_EQ(cap, 16u);

    // Pad bytes that do not all hold the pad count: refused, never a length
    // above what was decrypted.
    struct PadRow {
        std::vector<uint8_t> tail;  // the last block's plain bytes
        int rc;
    };
    std::vector<uint8_t> mixed(16, 0x04);
    mixed[13] = 0x03;  // 04 04 03 04 ends the block
    std::vector<uint8_t> zero(16, 0x00);
    std::vector<uint8_t> big(16, 0x11);
    std::vector<uint8_t> one(16, 0x41);
    one[15] = 0x01;
    const PadRow padRows[] = {{mixed, 255}, {zero, 255}, {big, 255}, {one, 100}};
    for (const PadRow& row : padRows) {
        std::vector<uint8_t> c = encryptRaw(iv, row.tail);
        ASSERT_EQ(c.size(), 16u);
        cap = 64;
        EXPECT_EQ(mirv_aes_cbc_decrypt_data(iv, c.data(), 16, out.data(), &cap), row.rc);
        if (row.rc == 100) {
            EXPECT_EQ(cap, 15u);
        }
    }
}

// The verdicts every CBC decryptor of the tree agrees on.
TEST_F(CipherTest, PaddingVerdictsOfTheSharedTable) {
    uint8_t iv[16];
    ASSERT_EQ(mirv_sadp_build_iv(7, iv), 0);
    for (const auto& c : ostrel::pkcs7test::paddingCases()) {
        ASSERT_EQ(c.lastBlock.size(), 16u) << c.name;
        std::vector<uint8_t> plain(32, 0x5a);
        std::copy(c.lastBlock.begin(), c.lastBlock.end(), plain.begin() + 16);
        const std::vector<uint8_t> cipher = encryptRaw(iv, plain);
        ASSERT_EQ(cipher.size(), 32u) << c.name;
        std::vector<uint8_t> out(32);
        uint32_t cap = 32;
        const int rc = mirv_aes_cbc_decrypt_data(iv, cipher.data(), 32, out.data(), &cap);
        if (c.padding == 0) {
            EXPECT_EQ(rc, 255) << c.name;
            EXPECT_EQ(cap, 0u) << c.name;
        } else {
            ASSERT_EQ(rc, 100) << c.name;
            EXPECT_EQ(cap, 32 - c.padding) << c.name;
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + cap),
                      std::vector<uint8_t>(plain.begin(), plain.begin() + cap))
                << c.name;
        }
    }
}

}  // namespace
