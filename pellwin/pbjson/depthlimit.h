#pragma once
// Hands a RapidJSON reader's events to a document, refusing nesting deeper
// than a limit; with the iterative reader nothing recurses. Used by the
// agent JSON codec and by the object-storage answer readers, which parse
// numbers as text (kParseNumbersAsStringsFlag): each literal becomes the
// document's number here, by our own conversion rather than the reader's.
#include <rapidjson/document.h>

#include <cstdint>
#include <string_view>

#include "pbjson/number.h"

namespace pellwin::pbjson {

class DepthLimit {
public:
    DepthLimit(rapidjson::Document& d, int maxDepth) : d_(d), maxDepth_(maxDepth) {}
    bool Null() { return d_.Null(); }
    bool Bool(bool b) { return d_.Bool(b); }
    bool Int(int i) { return d_.Int(i); }
    bool Uint(unsigned u) { return d_.Uint(u); }
    bool Int64(int64_t i) { return d_.Int64(i); }
    bool Uint64(uint64_t u) { return d_.Uint64(u); }
    bool Double(double v) { return d_.Double(v); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        const JsonNumber v = ReadJsonNumber(std::string_view(s, n));
        switch (v.kind) {
        case JsonNumber::Kind::Signed: return d_.Int64(v.i);
        case JsonNumber::Kind::Unsigned: return d_.Uint64(v.u);
        case JsonNumber::Kind::Double: return d_.Double(v.d);
        case JsonNumber::Kind::TooBig: break;
        }
        numberTooBig_ = true;
        return false;
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return d_.String(s, n, copy); }
    bool StartObject() { return ++depth_ <= maxDepth_ && d_.StartObject(); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return d_.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType n) {
        --depth_;
        return d_.EndObject(n);
    }
    bool StartArray() { return ++depth_ <= maxDepth_ && d_.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --depth_;
        return d_.EndArray(n);
    }
    bool TooDeep() const { return depth_ > maxDepth_; }
    // A number beyond a double's range stopped the reader.
    bool NumberTooBig() const { return numberTooBig_; }

private:
    rapidjson::Document& d_;
    int maxDepth_;
    int depth_ = 0;
    bool numberTooBig_ = false;
};

}  // namespace pellwin::pbjson
