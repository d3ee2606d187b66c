#include "liveengine/rtmp/amf0.h"

#include <cstring>

namespace pellwin::liveengine::amf0 {
namespace {

enum Marker : uint8_t {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kNull = 0x05,
    kUndefined = 0x06,
    kEcmaArray = 0x08,
    kObjectEnd = 0x09,
    kStrictArray = 0x0A,
    kLongString = 0x0C,
};

class In {
public:
    In(const uint8_t* d, size_t n, size_t& pos) : d_(d), n_(n), pos_(pos) {}

    size_t left() const { return n_ - pos_; }
    bool need(size_t k) const { return left() >= k; }
    uint8_t u8() { return d_[pos_++]; }
    uint32_t be(size_t k) {
        uint32_t v = 0;
        for (size_t i = 0; i < k; ++i) v = v << 8 | d_[pos_++];
        return v;
    }
    std::string text(size_t k) {
        std::string s(reinterpret_cast<const char*>(d_ + pos_), k);
        pos_ += k;
        return s;
    }

private:
    const uint8_t* d_;
    size_t n_;
    size_t& pos_;
};

Error cut(const char* what) { return Error::Format("amf0: %s longer than its message", what); }

Result<std::string> readText(In& in, size_t lenBytes) {
    if (!in.need(lenBytes)) return cut("string length");
    size_t k = in.be(lenBytes);
    if (!in.need(k)) return cut("string");
    return in.text(k);
}

Result<Value> decode(In& in, int depth);

// Properties up to the end marker (00 00 09).
Status readProps(In& in, int depth, std::vector<std::pair<std::string, Value>>& props) {
    for (;;) {
        auto name = readText(in, 2);
        if (!name) return name.error();
        if (name.value().empty()) {
            if (!in.need(1)) return cut("object");
            if (in.u8() != kObjectEnd) return Error("amf0: object property without a name");
            return Ok();
        }
        auto v = decode(in, depth + 1);
        if (!v) return v.error();
        props.emplace_back(std::move(name).value(), std::move(v).value());
    }
}

Result<Value> decode(In& in, int depth) {
    if (!in.need(1)) return cut("value");
    uint8_t m = in.u8();
    // depth counts the containers around this value.
    bool container = m == kObject || m == kEcmaArray || m == kStrictArray;
    if (container && depth + 1 > kMaxDepth) return Error::Format("amf0: nesting deeper than %d", kMaxDepth);
    switch (m) {
    case kNumber: {
        if (!in.need(8)) return cut("number");
        uint64_t bits = static_cast<uint64_t>(in.be(4)) << 32;
        bits |= in.be(4);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return Value::Number(d);
    }
    case kBoolean:
        if (!in.need(1)) return cut("boolean");
        return Value::Boolean(in.u8() != 0);
    case kString:
    case kLongString: {
        auto s = readText(in, m == kString ? 2 : 4);
        if (!s) return s.error();
        return Value::String(std::move(s).value());
    }
    case kNull: return Value::Null();
    case kUndefined: return Value::Undefined();
    case kObject:
    case kEcmaArray: {
        if (m == kEcmaArray) {
            if (!in.need(4)) return cut("array count");
            (void)in.be(4);  // a hint only: the end marker ends it
        }
        Value v = m == kObject ? Value::Object() : Value::EcmaArray();
        auto st = readProps(in, depth, v.props);
        if (!st) return st.error();
        return v;
    }
    case kStrictArray: {
        if (!in.need(4)) return cut("array count");
        uint32_t count = in.be(4);
        // Every value takes at least one byte.
        if (count > in.left()) return cut("array");
        Value v = Value::StrictArray();
        v.items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto item = decode(in, depth + 1);
            if (!item) return item.error();
            v.items.push_back(std::move(item).value());
        }
        return v;
    }
    default: return Error::Format("amf0: marker %d not supported", m);
    }
}

void be(Bytes& out, uint64_t v, int k) {
    for (int i = k - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void name(Bytes& out, const std::string& s) {
    be(out, s.size(), 2);
    Append(out, s);
}

void props(Bytes& out, const std::vector<std::pair<std::string, Value>>& ps) {
    for (const auto& [k, v] : ps) {
        name(out, k);
        Encode(out, v);
    }
    out.insert(out.end(), {0x00, 0x00, kObjectEnd});
}

}  // namespace

Value Value::Number(double v) {
    Value x;
    x.type = Type::Number;
    x.number = v;
    return x;
}
Value Value::Boolean(bool v) {
    Value x;
    x.type = Type::Boolean;
    x.boolean = v;
    return x;
}
Value Value::String(std::string v) {
    Value x;
    x.type = Type::String;
    x.str = std::move(v);
    return x;
}
Value Value::Null() { return Value(); }
Value Value::Undefined() {
    Value x;
    x.type = Type::Undefined;
    return x;
}
Value Value::Object(std::vector<std::pair<std::string, Value>> p) {
    Value x;
    x.type = Type::Object;
    x.props = std::move(p);
    return x;
}
Value Value::EcmaArray(std::vector<std::pair<std::string, Value>> p) {
    Value x;
    x.type = Type::EcmaArray;
    x.props = std::move(p);
    return x;
}
Value Value::StrictArray(std::vector<Value> items) {
    Value x;
    x.type = Type::StrictArray;
    x.items = std::move(items);
    return x;
}

const Value* Value::Get(const std::string& n) const {
    for (const auto& [k, v] : props)
        if (k == n) return &v;
    return nullptr;
}

const std::string& Value::Text() const {
    static const std::string empty;
    return type == Type::String ? str : empty;
}

Result<Value> Decode(const uint8_t* data, size_t size, size_t& pos) {
    In in(data, size, pos);
    return decode(in, 0);
}

Result<std::vector<Value>> DecodeAll(const uint8_t* data, size_t size) {
    std::vector<Value> out;
    size_t pos = 0;
    while (pos < size) {
        auto v = Decode(data, size, pos);
        if (!v) return v.error();
        out.push_back(std::move(v).value());
    }
    return out;
}

void Encode(Bytes& out, const Value& v) {
    switch (v.type) {
    case Type::Number: {
        uint64_t bits;
        std::memcpy(&bits, &v.number, sizeof bits);
        out.push_back(kNumber);
        be(out, bits, 8);
        break;
    }
    case Type::Boolean:
        out.push_back(kBoolean);
        out.push_back(v.boolean ? 1 : 0);
        break;
    case Type::String:
        if (v.str.size() > 0xFFFF) {
            out.push_back(kLongString);
            be(out, v.str.size(), 4);
        } else {
            out.push_back(kString);
            be(out, v.str.size(), 2);
        }
        Append(out, v.str);
        break;
    case Type::Null: out.push_back(kNull); break;
    case Type::Undefined: out.push_back(kUndefined); break;
    case Type::Object:
        out.push_back(kObject);
        props(out, v.props);
        break;
    case Type::EcmaArray:
        out.push_back(kEcmaArray);
        be(out, v.props.size(), 4);
        props(out, v.props);
        break;
    case Type::StrictArray:
        out.push_back(kStrictArray);
        be(out, v.items.size(), 4);
        for (const auto& i : v.items) Encode(out, i);
        break;
    }
}

Bytes EncodeAll(const std::vector<Value>& values) {
    Bytes out;
    for (const auto& v : values) Encode(out, v);
    return out;
}

}  // namespace pellwin::liveengine::amf0
