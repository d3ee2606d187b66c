// The login digest against an independent computation (OpenSSL's MD5).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "fake_digest.h"
#include "ostrel/settings.h"
#include "support/tolvan_test_support.h"
#include "utl_encrypt/md5.h"
#include "utl_encrypt/utl_encrypt.h"

using namespace tolvan;

namespace {
std::string hex(const uint8_t* p, size_t n) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
}  // namespace

TEST(Md5, Rfc1321Vectors) {
    struct Row {
        std::string in;
        const char* out;
    } rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Row& r : rows) {
        uint8_t out[16];
        Md5::digest(r.in.data(), r.in.size(), out);
        EXPECT_EQ(hex(out, 16), r.out) << r.in;
    }
}

TEST(Md5, AgreesWithOpenSslAcrossBlockEdges) {
    std::string data;
    for (int len = 0; len < 300; ++len) {
        uint8_t ours[16];
        Md5 m;
        // Fed in two uneven pieces to exercise the buffering.
        m.update(data.data(), data.size() / 3);
        m.update(data.data() + data.size() / 3, data.size() - data.size() / 3);
        m.final(ours);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(ours), 16), fake_tolvan::md5Raw(data)) << len;
        data += static_cast<char>(len * 7 + 1);
    }
}

// What was hashed (a password, a partial block of it) stays in OpenSSL's
// digest state, which OpenSSL wipes when the object frees it; the object
// itself never holds a copy.
TEST(Md5, ObjectHoldsNoCopyOfWhatItHashed) {
    alignas(Md5) unsigned char storage[sizeof(Md5)];
    Md5* m = new (storage) Md5;
    const std::string secret = "Secret-Pass-42";
    m->update(secret.data(), secret.size());
    const std::string inside(reinterpret_cast<char*>(storage), sizeof storage);
    EXPECT_EQ(inside.find(secret.substr(0, 4)), std::string::npos);
    uint8_t out[16];
    m->final(out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 16), fake_tolvan::md5Raw(secret));
    m->~Md5();
}

TEST(UtlEncrypt, Fold62) {
    struct Row {
        uint8_t in[16];
        const char* out;
    } rows[] = {
        {{0}, "00000000"},
        {{9, 0, 10, 0, 35, 0, 36, 0, 61, 0, 62, 0, 255, 255, 200, 100}, "9AZaz0Eq"},
    };
    for (const Row& r : rows) {
        char out[8];
        utl_encrypt_fold62(r.in, out);
        EXPECT_EQ(std::string(out, 8), r.out);
    }
}

TEST(UtlEncrypt, DigestEqualsIndependentComputation) {
    fake_tolvan::DigestTexts texts;
    ASSERT_TRUE(fake_tolvan::parseDigestTexts(tolvan_test::digestTexts(), texts));
    struct Row {
        const char* text;
        const char* key;  // nullptr: no key
        uint32_t version;
    } rows[] = {
        {"admin", nullptr, 1}, {"a", nullptr, 1},           {"p@ss w0rd!", nullptr, 1},
        {"00054321", nullptr, 1}, {"secret", "Ab3dEf9H", 2}, {"challenge", "k", 1},
        {"x", "y", 26},        {"long-password-0123456789-abcdefghij", "key-key", 0xabcdef},
        {"pw", "", 2},
    };
    for (const Row& r : rows) {
        char out[16];
        ASSERT_EQ(utl_encrypt_pwd(r.text, r.key, r.version, out, sizeof(out)), 0);
        std::string key = r.key ? r.key : "";
        std::string expected = fake_tolvan::digest(texts, r.text, r.key ? &key : nullptr, r.version);
        EXPECT_EQ(std::string(out), expected) << r.text;
        for (size_t i = 8; i < sizeof(out); ++i) EXPECT_EQ(out[i], 0);
    }
}

TEST(UtlEncrypt, VersionIsLowerCaseHexWithoutLeadingZeros) {
    fake_tolvan::DigestTexts texts;
    ASSERT_TRUE(fake_tolvan::parseDigestTexts(tolvan_test::digestTexts(), texts));
    // Computed by hand: the version's MD5 is of "1a" for 26 and of "1" for 1.
    struct Row {
        uint32_t version;
        const char* text;
    } rows[] = {{1, "1"}, {26, "1a"}, {255, "ff"}, {4096, "1000"}};
    for (const Row& r : rows) {
        std::string key = "k";
        std::string input = texts.opening + texts.label1 + fake_tolvan::md5Raw("t") + texts.label2 +
                            fake_tolvan::md5Raw(key) + texts.label3 + fake_tolvan::md5Raw(r.text) + texts.closing;
        std::string sum = fake_tolvan::md5Raw(input);
        char expected[8];
        utl_encrypt_fold62(reinterpret_cast<const uint8_t*>(sum.data()), expected);
        char out[8];
        ASSERT_EQ(utl_encrypt_pwd("t", "k", r.version, out, 8), 0);
        EXPECT_EQ(std::string(out, 8), std::string(expected, 8)) << r.version;
    }
}

TEST(UtlEncrypt, RefusesAbsentInput) {
    tolvan_test::LogCapture log;
    char out[8];
    EXPECT_EQ(utl_encrypt_pwd(nullptr, nullptr, 1, out, 8), -1);
    EXPECT_TRUE(log.contains("invalid password null"));
    EXPECT_EQ(utl_encrypt_pwd("", nullptr, 1, out, 8), -1);
    EXPECT_EQ(utl_encrypt_pwd("x", nullptr, 1, nullptr, 8), -1);
    EXPECT_EQ(utl_encrypt_pwd("x", nullptr, 1, out, 7), -1);
    EXPECT_TRUE(log.contains("invalid output"));
}

TEST(UtlEncrypt, ParseTexts) {
    struct Row {
        const char* setting;
        bool ok;
    } rows[] = {
        {"abcde,fghi,jklm,nopq,rst", true}, {"abcd,fghi,jklm,nopq,rst", false}, {"abcde,fghi,jklm,nopq", false},
        {"abcde,fghi,jklm,nopq,rst,", false}, {"", false}, {"abcde,fghi,jklm,nopq,rstu", false},
    };
    for (const Row& r : rows) {
        utl_encrypt_texts t;
        EXPECT_EQ(utl_encrypt_parse_texts(r.setting, t), r.ok) << r.setting;
    }
}

namespace {

// Fixed digest texts for one test, fresh random ones again afterwards.
class FixedDigestTexts {
public:
    explicit FixedDigestTexts(const std::string& texts) {
        char path[] = "/tmp/tolvan-digest-texts-XXXXXX";
        const int fd = mkstemp(path);
        const std::string content = "tolvan_digest_texts = " + texts + "\n";
        if (fd >= 0) {
            fchmod(fd, 0600);
            EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
            close(fd);
        }
        setenv("OSTREL_SETTINGS_FILE", path, 1);
        ostrel::settings::reloadGlobal();
        utl_encrypt_load_texts();
        unlink(path);
    }
    ~FixedDigestTexts() {
        tolvan_test::installRandomSettings();
        utl_encrypt_load_texts();
    }
};

}  // namespace

// The login digests the cameras hold, as the library made them before its
// MD5 moved onto OpenSSL: the same texts for the same inputs, byte for byte.
TEST(UtlEncrypt, DigestTextsStayByteIdentical) {
    FixedDigestTexts fixed("Tlv5o,KpA1,KpB2,KpC3,vnE");
    struct Row {
        const char* text;
        const char* key;  // nullptr: no key
        uint32_t version;
        const char* digest;
    } const rows[] = {
        {"admin", nullptr, 1, "mNk7t3wO"},
        {"a", nullptr, 1, "376aR4G3"},
        {"p@ss w0rd!", nullptr, 1, "ZpUD6aY9"},
        {"00054321", nullptr, 1, "cpcsvPeA"},
        {"secret", "Ab3dEf9H", 2, "VrtHxpyY"},
        {"challenge", "k", 1, "LGxxzYVI"},
        {"x", "y", 26, "BN239gvJ"},
        {"long-password-0123456789-abcdefghij-0123456789-abcdefghij-0123456789", "key-key", 0xabcdef, "17cEgy5o"},
        {"pw", "", 2, "PT8efC7P"},
        {"\xc3\xa4\xc3\xb6\xc3\xbc", "\x01\x02", 0xffffffffu, "2uz3qZ1S"},
    };
    for (const Row& r : rows) {
        char out[9] = {0};
        ASSERT_EQ(utl_encrypt_pwd(r.text, r.key, r.version, out, 8), 0);
        EXPECT_EQ(std::string(out, 8), r.digest) << r.text;
    }
}
