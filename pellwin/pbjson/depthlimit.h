#pragma once
// Hands a RapidJSON reader's events to a document, refusing nesting deeper
// than a limit; with the iterative reader nothing recurses. Used by the
// agent JSON codec and by the object-storage answer readers.
#include <rapidjson/document.h>

#include <cstdint>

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
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return d_.RawNumber(s, n, copy); }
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

private:
    rapidjson::Document& d_;
    int maxDepth_;
    int depth_ = 0;
};

}  // namespace pellwin::pbjson
