// AMF0, the value encoding of RTMP command and data messages: numbers,
// booleans, strings and long strings, objects, ECMA and strict arrays, null
// and undefined. Decoding is bounded by the message it reads from and by a
// nesting limit, so a hostile message cannot make it recurse or reserve
// without bound.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::liveengine::amf0 {

constexpr int kMaxDepth = 16;

enum class Type { Number, Boolean, String, Object, Null, Undefined, EcmaArray, StrictArray };

struct Value {
    Type type = Type::Null;
    double number = 0;
    bool boolean = false;
    std::string str;
    std::vector<std::pair<std::string, Value>> props;  // Object, EcmaArray
    std::vector<Value> items;                          // StrictArray

    static Value Number(double v);
    static Value Boolean(bool v);
    static Value String(std::string v);
    static Value Null();
    static Value Undefined();
    static Value Object(std::vector<std::pair<std::string, Value>> props = {});
    static Value EcmaArray(std::vector<std::pair<std::string, Value>> props = {});
    static Value StrictArray(std::vector<Value> items = {});

    // The property of that name of an object or ECMA array; null when absent.
    const Value* Get(const std::string& name) const;
    // The text of a string value, else empty.
    const std::string& Text() const;
    bool IsString() const { return type == Type::String; }
};

// Every value of a message body, in order.
Result<std::vector<Value>> DecodeAll(const uint8_t* data, size_t size);
// One value from data[pos...]; pos moves past it.
Result<Value> Decode(const uint8_t* data, size_t size, size_t& pos);

void Encode(Bytes& out, const Value& v);
Bytes EncodeAll(const std::vector<Value>& values);

}  // namespace pellwin::liveengine::amf0
