#include "fake_digest.h"

#include <openssl/evp.h>

#include <cstdio>

#include "ostrel/settings.h"

namespace fake_tolvan {

bool parseDigestTexts(const std::string& setting, DigestTexts& out) {
    std::string parts[5];
    int n = 0;
    std::string cur;
    for (char c : setting) {
        if (c == ',') {
            if (n >= 4) return false;
            parts[n++] = cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (n != 4) return false;
    parts[4] = cur;
    out = DigestTexts{parts[0], parts[1], parts[2], parts[3], parts[4]};
    return true;
}

DigestTexts settingsDigestTexts() {
    DigestTexts t;
    parseDigestTexts(ostrel::settings::text("tolvan_digest_texts"), t);
    return t;
}

std::string md5Raw(const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string digest(const DigestTexts& t, const std::string& text, const std::string* key, uint32_t version) {
    std::string input = t.opening + t.label1 + md5Raw(text);
    if (key) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%x", version);
        input += t.label2 + md5Raw(*key) + t.label3 + md5Raw(hex);
    }
    input += t.closing;
    std::string sum = md5Raw(input);
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string out(8, '0');
    for (int i = 0; i < 8; ++i)
        out[i] = digits[(static_cast<unsigned char>(sum[2 * i]) + static_cast<unsigned char>(sum[2 * i + 1])) % 62];
    return out;
}

}  // namespace fake_tolvan
