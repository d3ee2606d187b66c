#include "iot/qorviotpb/jsontree.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace pellwin::qorviotpb {
namespace {

// Builds the tree from RapidJSON's events. The stack holds the open arrays
// and objects; a child is added to its parent before the parent's next
// sibling, so the pointers on the stack stay valid.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    JsonNode root;
    bool tooDeep = false;

    bool Null() { return add(JsonNode{}) != nullptr; }
    bool Bool(bool b) {
        JsonNode n;
        n.kind = JsonNode::Kind::Bool;
        n.boolean = b;
        return add(std::move(n)) != nullptr;
    }
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) { return scalar(JsonNode::Kind::Number, s, len); }
    bool String(const char* s, rapidjson::SizeType len, bool) { return scalar(JsonNode::Kind::String, s, len); }
    bool StartObject() { return open(JsonNode::Kind::Object); }
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        stack_.back()->members.emplace_back(std::string(s, len), JsonNode{});
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(JsonNode::Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    bool scalar(JsonNode::Kind kind, const char* s, rapidjson::SizeType len) {
        JsonNode n;
        n.kind = kind;
        n.text.assign(s, len);
        return add(std::move(n)) != nullptr;
    }
    JsonNode* add(JsonNode n) {
        if (stack_.empty()) {
            root = std::move(n);
            return &root;
        }
        JsonNode* parent = stack_.back();
        if (parent->kind == JsonNode::Kind::Array) {
            parent->items.push_back(std::move(n));
            return &parent->items.back();
        }
        parent->members.back().second = std::move(n);
        return &parent->members.back().second;
    }
    bool open(JsonNode::Kind kind) {
        if (stack_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
            tooDeep = true;
            return false;
        }
        JsonNode n;
        n.kind = kind;
        JsonNode* node = add(std::move(n));
        stack_.push_back(node);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    std::vector<JsonNode*> stack_;
};

}  // namespace

const char* JsonNode::kindName() const {
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "bool";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
    }
    return "value";
}

Result<JsonNode> ParseJson(std::string_view text) {
    TreeBuilder builder;
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseValidateEncodingFlag;
    rapidjson::ParseResult ok = reader.Parse<kFlags>(stream, builder);
    if (builder.tooDeep) return Error::Format("json: nesting deeper than %d", kMaxJsonDepth);
    if (!ok)
        return Error::Format("json: %s at offset %d", rapidjson::GetParseError_En(ok.Code()), ok.Offset());
    return std::move(builder.root);
}

}  // namespace pellwin::qorviotpb
