#pragma once
// Reading the cameras' JSON texts: a parsed document bounded by the length
// the caller gives, and typed member look-ups. A member of another JSON kind
// than the one asked for counts as missing, so no garbage value ever reaches
// a record.
#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace msgps {

class JsonDocument {
public:
    // Reads at most `length` bytes of `text`, up to its first NUL. A null text
    // or a length of 0 or less is not JSON.
    JsonDocument(const char* text, int length);
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // The top-level value; null when the text is not JSON.
    const cJSON* root() const { return root_; }
    // The bytes that were read, terminated (for log lines).
    const std::string& text() const { return text_; }

private:
    std::string text_;
    cJSON* root_ = nullptr;
};

// The member `key` of `object`; null when `object` is not an object or has no
// such member.
const cJSON* member(const cJSON* object, const char* key);

// A JSON number clamped to the 32-bit range, or true/false as 1/0.
bool readInt(const cJSON* item, int32_t& value);
// A JSON number clamped to the unsigned 64-bit range, or true/false as 1/0.
bool readUInt64(const cJSON* item, uint64_t& value);
// A JSON string (its bytes up to the first NUL).
bool readText(const cJSON* item, const char*& text);
// An object or an array.
const cJSON* asObject(const cJSON* item);
const cJSON* asArray(const cJSON* item);

// Member look-ups of the forms above.
inline bool readInt(const cJSON* object, const char* key, int32_t& value) {
    return readInt(member(object, key), value);
}
inline bool readUInt64(const cJSON* object, const char* key, uint64_t& value) {
    return readUInt64(member(object, key), value);
}
inline bool readText(const cJSON* object, const char* key, const char*& text) {
    return readText(member(object, key), text);
}

// Copies `text` into a fixed-size array, cut to its capacity minus one and
// terminated.
void copyText(char* out, size_t capacity, const char* text);
template <size_t N>
void copyText(char (&out)[N], const char* text) {
    copyText(out, N, text);
}

// Reads "%d*%d" as sscanf would, with numbers clamped to the 32-bit range;
// returns how many numbers were read (0 to 2) and sets those.
int scanResolution(const char* text, int32_t& width, int32_t& height);

}  // namespace msgps
