#include "core_common/jsonreader.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace msgps {

JsonDocument::JsonDocument(const char* text, int length) {
    if (text == nullptr || length <= 0) return;
    // The copy is terminated, so the reader cannot run past the caller's
    // bytes whatever the text ends with.
    const size_t n = strnlen(text, static_cast<size_t>(length));
    text_.assign(text, n);
    root_ = cJSON_ParseWithLength(text_.c_str(), text_.size());
}

JsonDocument::~JsonDocument() {
    cJSON_Delete(root_);
}

const cJSON* member(const cJSON* object, const char* key) {
    if (!cJSON_IsObject(object)) return nullptr;
    return cJSON_GetObjectItem(object, key);
}

namespace {

template <typename T>
T clampDouble(double d, T lo, T hi) {
    if (d != d) return 0;  // NaN cannot come from JSON text; be safe anyway
    if (d <= static_cast<double>(lo)) return lo;
    if (d >= static_cast<double>(hi)) return hi;
    return static_cast<T>(d);
}

}  // namespace

bool readInt(const cJSON* item, int32_t& value) {
    if (cJSON_IsBool(item)) {
        value = cJSON_IsTrue(item) ? 1 : 0;
        return true;
    }
    if (!cJSON_IsNumber(item)) return false;
    value = clampDouble<int32_t>(item->valuedouble, INT32_MIN, INT32_MAX);
    return true;
}

bool readUInt64(const cJSON* item, uint64_t& value) {
    if (cJSON_IsBool(item)) {
        value = cJSON_IsTrue(item) ? 1 : 0;
        return true;
    }
    if (!cJSON_IsNumber(item)) return false;
    const double d = item->valuedouble;
    // 2^64 is exactly representable; anything at or above it saturates.
    if (d != d || d <= 0) {
        value = 0;
    } else if (d >= 18446744073709551616.0) {
        value = UINT64_MAX;
    } else {
        value = static_cast<uint64_t>(d);
    }
    return true;
}

bool readText(const cJSON* item, const char*& text) {
    if (!cJSON_IsString(item) || item->valuestring == nullptr) return false;
    text = item->valuestring;
    return true;
}

const cJSON* asObject(const cJSON* item) {
    return cJSON_IsObject(item) ? item : nullptr;
}

const cJSON* asArray(const cJSON* item) {
    return cJSON_IsArray(item) ? item : nullptr;
}

void copyText(char* out, size_t capacity, const char* text) {
    if (capacity == 0) return;
    const size_t n = strnlen(text, capacity - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

namespace {

// One "%d" conversion: leading white space, optional sign, digits.
bool scanInt(const char*& p, int32_t& value) {
    const char* s = p;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    const char* digits = s;
    if (*digits == '+' || *digits == '-') ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    value = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
    p = end;
    return true;
}

}  // namespace

int scanResolution(const char* text, int32_t& width, int32_t& height) {
    const char* p = text;
    if (!scanInt(p, width)) return 0;
    if (*p != '*') return 1;
    ++p;
    if (!scanInt(p, height)) return 1;
    return 2;
}

}  // namespace msgps
