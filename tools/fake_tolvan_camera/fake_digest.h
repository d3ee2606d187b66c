#pragma once
// The camera side of the login digest, computed with OpenSSL's MD5 so that it
// is independent of the library's own MD5.
#include <cstdint>
#include <string>

namespace fake_tolvan {

struct DigestTexts {
    std::string opening, label1, label2, label3, closing;
};

// "opening,label1,label2,label3,closing"; false when malformed.
bool parseDigestTexts(const std::string& setting, DigestTexts& out);
// The texts of the settings in force (setting tolvan_digest_texts).
DigestTexts settingsDigestTexts();

std::string md5Raw(const std::string& data);
// 8-character digest of `text`; with a key when `key` is non-null.
std::string digest(const DigestTexts& t, const std::string& text, const std::string* key, uint32_t version);

}  // namespace fake_tolvan
