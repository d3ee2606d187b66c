#include "iot/qorviotpb/iotpbjson.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>

#include "iot/qorviotpb/jsontree.h"

namespace pellwin::qorviotpb {
namespace {

Error typeError(const JsonNode& v, const char* field, const char* type) {
    std::string shown = v.kind == JsonNode::Kind::Number ? "number " + v.text : v.kindName();
    return Error::Format("json: cannot unmarshal %s into field %s of type %s", shown, field, type);
}

template <typename T>
Status readInt(const JsonNode& v, const char* field, const char* type, T& out) {
    if (v.kind == JsonNode::Kind::Null) return Ok();
    if (v.kind != JsonNode::Kind::Number) return typeError(v, field, type);
    const char* first = v.text.data();
    const char* last = first + v.text.size();
    T x{};
    auto [end, ec] = std::from_chars(first, last, x);
    if (ec != std::errc() || end != last) return typeError(v, field, type);
    out = x;
    return Ok();
}

Status readFloat(const JsonNode& v, const char* field, float& out) {
    if (v.kind == JsonNode::Kind::Null) return Ok();
    if (v.kind != JsonNode::Kind::Number) return typeError(v, field, "float32");
    const char* first = v.text.data();
    const char* last = first + v.text.size();
    float x = 0;
    auto [end, ec] = std::from_chars(first, last, x);
    if (ec == std::errc::result_out_of_range) {
        // Too small for a float reads as zero; too large does not fit.
        double d = 0;
        auto wide = std::from_chars(first, last, d);
        if (wide.ec != std::errc() || wide.ptr != last || std::fabs(d) >= 1.0) return typeError(v, field, "float32");
        x = std::signbit(d) ? -0.0f : 0.0f;
        ec = std::errc();
        end = last;
    }
    if (ec != std::errc() || end != last) return typeError(v, field, "float32");
    out = x;
    return Ok();
}

Status readString(const JsonNode& v, const char* field, std::string& out) {
    if (v.kind == JsonNode::Kind::Null) return Ok();
    if (v.kind != JsonNode::Kind::String) return typeError(v, field, "string");
    out = v.text;
    return Ok();
}

Status readBytes(const JsonNode& v, const char* field, Bytes& out) {
    if (v.kind == JsonNode::Kind::Null) return Ok();
    if (v.kind != JsonNode::Kind::String) return typeError(v, field, "[]uint8");
    auto b = Base64Decode(v.text);
    if (!b) return Error::Format("json: field %s: illegal base64 data", field);
    out = std::move(*b);
    return Ok();
}

template <typename T, typename ReadOne>
Status readList(const JsonNode& v, const char* field, const char* type, std::vector<T>& out, ReadOne one) {
    if (v.kind == JsonNode::Kind::Null) return Ok();
    if (v.kind != JsonNode::Kind::Array) return typeError(v, field, type);
    std::vector<T> list(v.items.size());
    for (size_t i = 0; i < v.items.size(); ++i)
        if (auto st = one(v.items[i], list[i]); !st) return st;
    out = std::move(list);
    return Ok();
}

// The object's members matched to field names, an exact match first; a later
// duplicate replaces an earlier one.
template <typename Assign>
Status forEachField(const JsonNode& obj, const char* record, const char* const* names, size_t count, Assign assign) {
    if (obj.kind == JsonNode::Kind::Null) return Ok();
    if (obj.kind != JsonNode::Kind::Object) return typeError(obj, record, record);
    for (const auto& [k, v] : obj.members) {
        size_t found = count;
        for (size_t i = 0; i < count && found == count; ++i)
            if (k == names[i]) found = i;
        for (size_t i = 0; i < count && found == count; ++i)
            if (k.size() == std::strlen(names[i]) && strncasecmp(k.c_str(), names[i], k.size()) == 0) found = i;
        if (found == count) continue;
        if (auto st = assign(found, v); !st) return st;
    }
    return Ok();
}

Status readCmd(const JsonNode& obj, BaseCmd& c) {
    static const char* const names[] = {"cid",        "IntCount", "ints",         "StrCount", "strs",
                                        "ByteLength", "bytes",    "Float32Count", "floats"};
    return forEachField(obj, "BaseCmd", names, std::size(names), [&](size_t field, const JsonNode& v) -> Status {
        switch (field) {
        case 0: return readInt(v, "BaseCmd.cid", "int32", c.Cid);
        case 1: return readInt(v, "BaseCmd.IntCount", "uint8", c.IntCount);
        case 2:
            return readList(v, "BaseCmd.ints", "[]int64", c.Ints, [](const JsonNode& e, int64_t& out) {
                return readInt(e, "BaseCmd.ints", "int64", out);
            });
        case 3: return readInt(v, "BaseCmd.StrCount", "uint8", c.StrCount);
        case 4:
            return readList(v, "BaseCmd.strs", "[]string", c.Strs, [](const JsonNode& e, std::string& out) {
                return readString(e, "BaseCmd.strs", out);
            });
        case 5: return readInt(v, "BaseCmd.ByteLength", "uint64", c.ByteLength);
        case 6: return readBytes(v, "BaseCmd.bytes", c.Bytes);
        case 7: return readInt(v, "BaseCmd.Float32Count", "uint8", c.Float32Count);
        default:
            return readList(v, "BaseCmd.floats", "[]float32", c.Floats,
                            [](const JsonNode& e, float& out) { return readFloat(e, "BaseCmd.floats", out); });
        }
    });
}

}  // namespace

Result<std::string> IotpbToJson(const Iotpb& p) {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    if (auto st = WriteIotpbJson(w, p); !st) return st.error();
    return std::string(buf.GetString(), buf.GetSize());
}

Result<Iotpb> IotpbFromJson(std::string_view text) {
    auto tree = ParseJson(text);
    if (!tree) return tree.error();
    static const char* const names[] = {"func_code", "ans", "rpc_type", "did", "sdid", "seq", "time_stamp", "cmds"};
    Iotpb p;
    auto st = forEachField(tree.value(), "Iotpb", names, std::size(names), [&](size_t field, const JsonNode& v) {
        switch (field) {
        case 0: return readInt(v, "Iotpb.func_code", "uint8", p.Ver);
        case 1: return readInt(v, "Iotpb.ans", "uint8", p.Ans);
        case 2: return readInt(v, "Iotpb.rpc_type", "uint8", p.RPCType);
        case 3: return readString(v, "Iotpb.did", p.Did);
        case 4: return readString(v, "Iotpb.sdid", p.Sdid);
        case 5: return readInt(v, "Iotpb.seq", "uint64", p.Seq);
        case 6: return readInt(v, "Iotpb.time_stamp", "uint64", p.TimeStamp);
        default: return readList(v, "Iotpb.cmds", "[]BaseCmd", p.Cmds, readCmd);
        }
    });
    if (!st) return st.error();
    return p;
}

}  // namespace pellwin::qorviotpb
