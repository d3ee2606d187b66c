#include "core_common/jsonwriter.h"

#include <cstdio>

namespace msgps {

JsonObject::JsonObject() : root_(cJSON_CreateObject()) {
    failed_ = root_ == nullptr;
}

JsonObject::~JsonObject() {
    cJSON_Delete(root_);
}

namespace {

// Appends `item` under `key`; false when either could not be made.
bool attach(cJSON* parent, const char* key, cJSON* item) {
    if (parent == nullptr || item == nullptr) {
        cJSON_Delete(item);
        return false;
    }
    return cJSON_AddItemToObject(parent, key, item) != 0;
}

}  // namespace

void JsonObject::number(const char* key, int32_t value, cJSON* parent) {
    if (!attach(parentOr(parent), key, cJSON_CreateNumber(value))) failed_ = true;
}

void JsonObject::flag(const char* key, int value, cJSON* parent) {
    if (!attach(parentOr(parent), key, cJSON_CreateBool(value != 0))) failed_ = true;
}

void JsonObject::text(const char* key, const char* value, cJSON* parent) {
    if (!attach(parentOr(parent), key, cJSON_CreateString(value ? value : ""))) failed_ = true;
}

void JsonObject::text(const char* key, const QByteArray& value, cJSON* parent) {
    // constData() is terminated; an embedded NUL ends the text as it would
    // on the camera.
    text(key, value.constData(), parent);
}

cJSON* JsonObject::object(const char* key, cJSON* parent) {
    cJSON* item = cJSON_CreateObject();
    if (!attach(parentOr(parent), key, item)) {
        failed_ = true;
        return nullptr;
    }
    return item;
}

cJSON* JsonObject::array(const char* key, cJSON* parent) {
    cJSON* item = cJSON_CreateArray();
    if (!attach(parentOr(parent), key, item)) {
        failed_ = true;
        return nullptr;
    }
    return item;
}

cJSON* JsonObject::arrayObject(cJSON* array) {
    cJSON* item = cJSON_CreateObject();
    if (array == nullptr || item == nullptr || !cJSON_AddItemToArray(array, item)) {
        cJSON_Delete(item);
        failed_ = true;
        return nullptr;
    }
    return item;
}

int JsonObject::finish(char* out, int capacity) const {
    if (failed_ || out == nullptr || capacity <= 0) return -1;
    char* printed = cJSON_PrintUnformatted(root_);
    if (printed == nullptr) return -1;
    const size_t length = std::strlen(printed);
    // A cut text is invalid JSON to the camera: refuse it instead.
    if (length + 1 > static_cast<size_t>(capacity)) {
        cJSON_free(printed);
        return -1;
    }
    std::memcpy(out, printed, length + 1);
    cJSON_free(printed);
    return static_cast<int>(length + 1);
}

QByteArray timeText(const QDateTime& time) {
    // From the fields, not through a format string: Qt 5's format-string
    // conversions now and then give an empty text when their first uses run
    // on several threads at once (a day query and a playback start, say).
    if (!time.isValid()) return QByteArray();
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", date.year(), date.month(), date.day(), clock.hour(),
                  clock.minute(), clock.second());
    return QByteArray(text);
}

QByteArray dottedAddress(uint32_t address) {
    return QByteArray::number((address >> 24) & 0xff) + '.' + QByteArray::number((address >> 16) & 0xff) + '.' +
           QByteArray::number((address >> 8) & 0xff) + '.' + QByteArray::number(address & 0xff);
}

}  // namespace msgps
