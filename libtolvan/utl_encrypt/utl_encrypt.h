#pragma once
// Login digest of the Tolvan protocol: MD5 over fixed texts and the MD5s of
// password, key and version, folded into 8 characters.
#include <cstdint>
#include <string>

namespace tolvan {

// The five fixed texts the library and the cameras share (setting
// tolvan_digest_texts). Never logged.
struct utl_encrypt_texts {
    std::string opening;  // 5 characters
    std::string label1;   // 4
    std::string label2;   // 4
    std::string label3;   // 4
    std::string closing;  // 3
};

// Parses "opening,label1,label2,label3,closing" with those lengths.
bool utl_encrypt_parse_texts(const std::string& setting, utl_encrypt_texts& out);
// (Re-)reads the texts from the settings; a malformed value keeps the built-in default.
void utl_encrypt_load_texts();

// Writes the 8-character digest of `text` (with `key` and `version` when a
// key is given) to the start of `out` (size >= 8, zeroed first). 0, or -1
// for an absent or empty text or an absent output.
int utl_encrypt_pwd(const char* text, const char* key, uint32_t version, char* out, int size);

// 16 bytes -> 8 characters of 0-9A-Za-z: char i = (b[2i] + b[2i+1]) mod 62.
void utl_encrypt_fold62(const uint8_t md5[16], char out[8]);

}  // namespace tolvan
