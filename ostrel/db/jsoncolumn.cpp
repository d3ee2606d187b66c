#include "jsoncolumn.h"

#include <cjson/cJSON.h>

#include <climits>
#include <cmath>

namespace jsoncolumn {

int toInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);  // truncates towards zero
}

// ---- writing ----

ObjectWriter::ObjectWriter() : node_(cJSON_CreateObject()), owned_(true) {}

ObjectWriter::ObjectWriter(cJSON *borrowed) : node_(borrowed), owned_(false) {}

ObjectWriter::ObjectWriter(ObjectWriter &&other) noexcept : node_(other.node_), owned_(other.owned_)
{
    other.node_ = nullptr;
    other.owned_ = false;
}

ObjectWriter::~ObjectWriter()
{
    if (owned_) {
        cJSON_Delete(node_);
    }
}

void ObjectWriter::addBool(const char *key, bool value)
{
    cJSON_AddItemToObject(node_, key, cJSON_CreateBool(value));
}

void ObjectWriter::addInt(const char *key, int value)
{
    cJSON_AddItemToObject(node_, key, cJSON_CreateNumber(value));
}

void ObjectWriter::addText(const char *key, const QString &value)
{
    cJSON_AddItemToObject(node_, key, cJSON_CreateString(value.toUtf8().constData()));
}

ArrayWriter ObjectWriter::addArray(const char *key)
{
    cJSON *array = cJSON_CreateArray();
    cJSON_AddItemToObject(node_, key, array);
    return ArrayWriter(array);
}

bool ObjectWriter::print(QString &out) const
{
    out.clear();
    char *printed = node_ ? cJSON_PrintUnformatted(node_) : nullptr;
    if (printed) {
        out = QString::fromUtf8(printed);
        cJSON_free(printed);
    }
    return !out.isEmpty();
}

ObjectWriter ArrayWriter::addObject()
{
    cJSON *object = cJSON_CreateObject();
    cJSON_AddItemToArray(node_, object);
    return ObjectWriter(object);
}

// ---- reading ----

ObjectReader ObjectReader::parse(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) {
        return ObjectReader(nullptr, nullptr);
    }
    // The length counts the terminating NUL, so trailing bytes after the
    // value make the text malformed rather than being ignored.
    std::shared_ptr<cJSON> root(cJSON_ParseWithLengthOpts(utf8.constData(), size_t(utf8.size()) + 1, nullptr, 1),
                                cJSON_Delete);
    if (!root || !cJSON_IsObject(root.get())) {
        return ObjectReader(nullptr, nullptr);
    }
    const cJSON *node = root.get();
    return ObjectReader(std::move(root), node);
}

const cJSON *ObjectReader::item(const char *key) const
{
    // cJSON's plain look-up ignores the letter case of keys.
    return node_ ? cJSON_GetObjectItem(node_, key) : nullptr;
}

bool ObjectReader::has(const char *key) const
{
    return item(key) != nullptr;
}

void ObjectReader::readBool(const char *key, bool &field) const
{
    if (const cJSON *value = item(key)) {
        field = cJSON_IsTrue(value);
    }
}

void ObjectReader::readInt(const char *key, int &field) const
{
    if (const cJSON *value = item(key)) {
        field = cJSON_IsNumber(value) ? toInt(value->valuedouble) : 0;
    }
}

void ObjectReader::readText(const char *key, QString &field) const
{
    if (const cJSON *value = item(key)) {
        field = cJSON_IsString(value) && value->valuestring ? QString::fromUtf8(value->valuestring) : QString();
    }
}

QList<ObjectReader> ObjectReader::objects(const char *key) const
{
    QList<ObjectReader> result;
    const cJSON *array = item(key);
    if (!cJSON_IsArray(array)) {
        return result;
    }
    for (const cJSON *element = array->child; element; element = element->next) {
        if (cJSON_IsObject(element)) {
            result.append(ObjectReader(root_, element));
        }
    }
    return result;
}

}  // namespace jsoncolumn
