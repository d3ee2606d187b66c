#pragma once
// Building the request texts: an owned JSON object with the three value kinds
// of the wire format, printed compactly into the caller's buffer.
#include <cjson/cJSON.h>

#include <QByteArray>
#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace msgps {

class JsonObject {
public:
    JsonObject();
    ~JsonObject();
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

    // Members are appended in call order; `parent` is this object's root
    // when not given. The three value kinds: a number from a 32-bit integer,
    // a flag (true for any non-zero value) and a text.
    void number(const char* key, int32_t value, cJSON* parent = nullptr);
    void flag(const char* key, int value, cJSON* parent = nullptr);
    void text(const char* key, const char* value, cJSON* parent = nullptr);
    void text(const char* key, const QByteArray& value, cJSON* parent = nullptr);
    // A nested object, or an array, appended under `key`.
    cJSON* object(const char* key, cJSON* parent = nullptr);
    cJSON* array(const char* key, cJSON* parent = nullptr);
    // A new object appended to `array`.
    cJSON* arrayObject(cJSON* array);

    // Prints the text into `out`: the text length plus one, or -1 (buffer
    // untouched) when it does not fit in `capacity` bytes or could not be
    // made.
    int finish(char* out, int capacity) const;

private:
    cJSON* parentOr(cJSON* parent) const { return parent ? parent : root_; }
    cJSON* root_;
    bool failed_ = false;
};

// A fixed-size text member up to its terminator or the end of its array.
template <size_t N>
QByteArray fixedText(const char (&text)[N]) {
    return QByteArray(text, static_cast<int>(strnlen(text, N)));
}

// "yyyyMMddTHHmmss" in local time.
QByteArray timeText(const QDateTime& time);

// "a.b.c.d" from an address whose most significant byte is the first octet.
QByteArray dottedAddress(uint32_t address);

}  // namespace msgps
