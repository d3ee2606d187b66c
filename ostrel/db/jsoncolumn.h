#ifndef JSONCOLUMN_H
#define JSONCOLUMN_H

// JSON objects kept in TEXT columns, read and written by the rules every
// client database shares: compact output in insertion order, integers without
// a fraction, UTF-8; keys looked up without regard to case, a missing key
// leaving its field alone, a bool true only for JSON true, an int from a
// number clamped to the int range and truncated towards zero (any other value
// reads 0), a text from a string (any other value reads empty).

#include <QList>
#include <QString>

#include <memory>

struct cJSON;

namespace jsoncolumn {

class ArrayWriter;

class ObjectWriter
{
public:
    ObjectWriter();
    ~ObjectWriter();
    ObjectWriter(ObjectWriter &&other) noexcept;
    ObjectWriter(const ObjectWriter &) = delete;
    ObjectWriter &operator=(const ObjectWriter &) = delete;

    void addBool(const char *key, bool value);
    void addInt(const char *key, int value);
    void addText(const char *key, const QString &value);
    ArrayWriter addArray(const char *key);

    // The compact text; false (and an empty text) when printing failed.
    bool print(QString &out) const;

private:
    friend class ArrayWriter;
    explicit ObjectWriter(cJSON *borrowed);

    cJSON *node_;
    bool owned_;
};

class ArrayWriter
{
public:
    // A new object appended to the array.
    ObjectWriter addObject();

private:
    friend class ObjectWriter;
    explicit ArrayWriter(cJSON *node) : node_(node) {}

    cJSON *node_;
};

class ObjectReader
{
public:
    // A reader of the text's object; an empty, malformed or non-object text
    // gives a reader for which isObject() is false and every read is a no-op.
    static ObjectReader parse(const QString &text);

    bool isObject() const { return node_ != nullptr; }
    bool has(const char *key) const;

    void readBool(const char *key, bool &field) const;
    void readInt(const char *key, int &field) const;
    void readText(const char *key, QString &field) const;
    // The object elements of the array under key, in order; elements that are
    // not objects are left out, and a value that is not an array gives none.
    QList<ObjectReader> objects(const char *key) const;

private:
    ObjectReader(std::shared_ptr<cJSON> root, const cJSON *node) : root_(std::move(root)), node_(node) {}

    const cJSON *item(const char *key) const;

    std::shared_ptr<cJSON> root_;
    const cJSON *node_ = nullptr;
};

// A JSON number as an int: NaN 0, clamped to the int range, truncated
// towards zero.
int toInt(double value);

}  // namespace jsoncolumn

#endif  // JSONCOLUMN_H
