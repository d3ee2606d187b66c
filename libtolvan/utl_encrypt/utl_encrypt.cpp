#include "utl_encrypt.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/utl_log.h"
#include "md5.h"
#include "ostrel/settings.h"

namespace tolvan {

namespace {

const char* const TAG = "Encrypt";

std::mutex g_textsMutex;
bool g_textsLoaded = false;
utl_encrypt_texts g_texts;

utl_encrypt_texts builtInTexts() {
    // The default as keys.def writes it; parsing fails only when keys.def is broken.
    static const char* const kDefault =
#define OSTREL_SETTING(name, kind, value) (std::strcmp(#name, "tolvan_digest_texts") == 0) ? value:
#include "ostrel/keys.def"
#undef OSTREL_SETTING
        "";
    utl_encrypt_texts t;
    utl_encrypt_parse_texts(kDefault, t);
    return t;
}

utl_encrypt_texts currentTexts() {
    std::lock_guard<std::mutex> lock(g_textsMutex);
    if (!g_textsLoaded) {
        std::string setting = ostrel::settings::text("tolvan_digest_texts");
        if (!utl_encrypt_parse_texts(setting, g_texts)) {
            TLOGE(TAG, "setting tolvan_digest_texts is malformed; built-in default used");
            g_texts = builtInTexts();
        }
        g_textsLoaded = true;
    }
    return g_texts;
}

}  // namespace

bool utl_encrypt_parse_texts(const std::string& setting, utl_encrypt_texts& out) {
    std::string parts[5];
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        size_t comma = setting.find(',', start);
        if ((i < 4) != (comma != std::string::npos)) return false;
        parts[i] = setting.substr(start, i < 4 ? comma - start : std::string::npos);
        start = comma + 1;
    }
    static const size_t widths[5] = {5, 4, 4, 4, 3};
    for (int i = 0; i < 5; ++i)
        if (parts[i].size() != widths[i]) return false;
    out = utl_encrypt_texts{parts[0], parts[1], parts[2], parts[3], parts[4]};
    return true;
}

void utl_encrypt_load_texts() {
    {
        std::lock_guard<std::mutex> lock(g_textsMutex);
        g_textsLoaded = false;
    }
    currentTexts();
}

void utl_encrypt_fold62(const uint8_t md5[16], char out[8]) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 8; ++i) out[i] = digits[(md5[2 * i] + md5[2 * i + 1]) % 62];
}

int utl_encrypt_pwd(const char* text, const char* key, uint32_t version, char* out, int size) {
    if (!text || !*text) {
        TLOGE(TAG, "invalid password %s", text ? text : "null");
        return -1;
    }
    if (!out || size < 8) {
        TLOGE(TAG, "invalid output %p, %d", static_cast<void*>(out), size);
        return -1;
    }
    std::memset(out, 0, static_cast<size_t>(size));
    const utl_encrypt_texts t = currentTexts();

    uint8_t inner[16];
    Md5 m;
    m.update(t.opening.data(), t.opening.size());
    m.update(t.label1.data(), t.label1.size());
    Md5::digest(text, std::strlen(text), inner);
    m.update(inner, sizeof(inner));
    if (key) {
        m.update(t.label2.data(), t.label2.size());
        Md5::digest(key, std::strlen(key), inner);
        m.update(inner, sizeof(inner));
        m.update(t.label3.data(), t.label3.size());
        char hex[16];
        int n = std::snprintf(hex, sizeof(hex), "%x", version);
        Md5::digest(hex, static_cast<size_t>(n), inner);
        m.update(inner, sizeof(inner));
    }
    m.update(t.closing.data(), t.closing.size());
    uint8_t result[16];
    m.final(result);
    utl_encrypt_fold62(result, out);
    // The digests are of the password; explicit_bzero is never dropped as a
    // dead store the way memset is. The MD5 states wipe themselves.
    explicit_bzero(inner, sizeof(inner));
    explicit_bzero(result, sizeof(result));
    return 0;
}

}  // namespace tolvan
