#include "pbjson/decode.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/reader.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>

#include "pbjson/base64.h"
#include "pbjson/parsedoc.h"
#include "logs/utf8.h"

namespace pellwin::pbjson {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using Value = rapidjson::Value;

Status parse(std::string_view json, rapidjson::Document& doc) { return ParseJsonDocument(json, doc, kMaxDepth); }

const char* kindOf(const Value& v) { return JsonKindOf(v); }

const char* typeName(const FieldDescriptor* f) { return f->type_name(); }

Error wrongKind(const Value& v, const FieldDescriptor* f) {
    return Error::Format("json: cannot unmarshal %s into field %s of type %s", kindOf(v), f->full_name(),
                         typeName(f));
}

const FieldDescriptor* fieldFor(const Descriptor* d, std::string_view key) {
    if (const auto* f = d->FindFieldByName(std::string(key))) return f;
    for (int i = 0; i < d->field_count(); ++i) {
        const std::string& name = d->field(i)->name();
        if (name.size() != key.size()) continue;
        bool same = true;
        for (size_t k = 0; k < name.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(name[k])) == std::tolower(static_cast<unsigned char>(key[k]));
        if (same) return d->field(i);
    }
    return nullptr;
}

class Decoder {
public:
    explicit Decoder(DecodeNotes* notes = nullptr) : notes_(notes) {}

    Status Record(const Value& obj, Message& m) {
        if (!obj.IsObject())
            return Error::Format("json: cannot unmarshal %s into record %s", kindOf(obj), m.GetDescriptor()->full_name());
        const Descriptor* d = m.GetDescriptor();
        const Reflection* r = m.GetReflection();
        for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
            const FieldDescriptor* f =
                fieldFor(d, std::string_view(it->name.GetString(), it->name.GetStringLength()));
            if (!f) continue;
            const Value& v = it->value;
            r->ClearField(&m, f);
            if (v.IsNull()) continue;
            if (f->is_repeated()) {
                if (!v.IsArray()) return wrongKind(v, f);
                for (const Value& e : v.GetArray()) {
                    auto st = add(e, m, r, f);
                    if (!st) return st;
                }
                continue;
            }
            auto st = set(v, m, r, f);
            if (!st) return st;
        }
        return Ok();
    }

private:
    // The integer of v when it fits [lo, hi] and has no fraction.
    template <typename T>
    static bool integer(const Value& v, T& out) {
        if (std::is_signed<T>::value) {
            if (!v.IsInt64()) return false;
            int64_t i = v.GetInt64();
            if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                i > static_cast<int64_t>(std::numeric_limits<T>::max()))
                return false;
            out = static_cast<T>(i);
            return true;
        }
        if (!v.IsUint64()) return false;
        uint64_t u = v.GetUint64();
        if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
        out = static_cast<T>(u);
        return true;
    }

    static bool floating(const Value& v, bool is32, double& out) {
        if (!v.IsNumber()) return false;
        out = v.GetDouble();
        return !(is32 && std::fabs(out) > FLT_MAX);
    }

    Status set(const Value& v, Message& m, const Reflection* r, const FieldDescriptor* f) {
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: {
            int32_t x;
            if (!integer(v, x)) return wrongKind(v, f);
            r->SetInt32(&m, f, x);
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_INT64: {
            int64_t x;
            if (!integer(v, x)) return wrongKind(v, f);
            r->SetInt64(&m, f, x);
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_UINT32: {
            uint32_t x;
            if (!integer(v, x)) return wrongKind(v, f);
            r->SetUInt32(&m, f, x);
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_UINT64: {
            uint64_t x;
            if (!integer(v, x)) return wrongKind(v, f);
            r->SetUInt64(&m, f, x);
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_ENUM: {
            int32_t x;
            if (!integer(v, x)) return wrongKind(v, f);
            r->SetEnumValue(&m, f, x);
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_FLOAT:
        case FieldDescriptor::CPPTYPE_DOUBLE: {
            double x;
            bool is32 = f->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT;
            if (!floating(v, is32, x)) return wrongKind(v, f);
            if (is32) {
                r->SetFloat(&m, f, static_cast<float>(x));
            } else {
                r->SetDouble(&m, f, x);
            }
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_BOOL:
            if (!v.IsBool()) return wrongKind(v, f);
            r->SetBool(&m, f, v.GetBool());
            return Ok();
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string s;
            auto st = text(v, f, s);
            if (!st) return st;
            r->SetString(&m, f, std::move(s));
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_MESSAGE: return Record(v, *r->MutableMessage(&m, f));
        }
        return Ok();
    }

    Status add(const Value& v, Message& m, const Reflection* r, const FieldDescriptor* f) {
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: {
            int32_t x = 0;
            if (!v.IsNull() && !integer(v, x)) return wrongKind(v, f);
            r->AddInt32(&m, f, x);
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_INT64: {
            int64_t x = 0;
            if (!v.IsNull() && !integer(v, x)) return wrongKind(v, f);
            r->AddInt64(&m, f, x);
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_UINT32: {
            uint32_t x = 0;
            if (!v.IsNull() && !integer(v, x)) return wrongKind(v, f);
            r->AddUInt32(&m, f, x);
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_UINT64: {
            uint64_t x = 0;
            if (!v.IsNull() && !integer(v, x)) return wrongKind(v, f);
            r->AddUInt64(&m, f, x);
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_ENUM: {
            int32_t x = 0;
            if (!v.IsNull() && !integer(v, x)) return wrongKind(v, f);
            r->AddEnumValue(&m, f, x);
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_FLOAT:
        case FieldDescriptor::CPPTYPE_DOUBLE: {
            double x = 0;
            bool is32 = f->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT;
            if (!v.IsNull() && !floating(v, is32, x)) return wrongKind(v, f);
            if (is32) {
                r->AddFloat(&m, f, static_cast<float>(x));
            } else {
                r->AddDouble(&m, f, x);
            }
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_BOOL:
            if (!v.IsNull() && !v.IsBool()) return wrongKind(v, f);
            r->AddBool(&m, f, !v.IsNull() && v.GetBool());
            return Ok();
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string s;
            if (!v.IsNull()) {
                auto st = text(v, f, s);
                if (!st) return st;
            }
            r->AddString(&m, f, std::move(s));
            return Ok();
        }
        case FieldDescriptor::CPPTYPE_MESSAGE: {
            Message* e = r->AddMessage(&m, f);
            if (!v.IsNull()) return Record(v, *e);
            if (notes_) notes_->nullEntries.insert(e);
            return Ok();
        }
        }
        return Ok();
    }

    static Status text(const Value& v, const FieldDescriptor* f, std::string& out) {
        if (!v.IsString()) return wrongKind(v, f);
        std::string_view s(v.GetString(), v.GetStringLength());
        if (f->type() != FieldDescriptor::TYPE_BYTES) {
            // The input is valid UTF-8, but an escape of a lone surrogate
            // (\udc00) still decodes to a text that is not.
            if (!logs::ValidUtf8(s)) return Error::Format("json: field %s is not valid UTF-8", f->full_name());
            out.assign(s);
            return Ok();
        }
        auto b = Base64Decode(s);
        if (!b) return Error::Format("json: illegal base64 data in field %s", f->full_name());
        out = std::move(*b);
        return Ok();
    }

private:
    DecodeNotes* notes_ = nullptr;
};

}  // namespace

Status FromJson(std::string_view json, Message& m) {
    rapidjson::Document doc;
    auto st = parse(json, doc);
    if (!st) return st;
    m.Clear();
    return Decoder().Record(doc, m);
}

Status FromJson(std::string_view json, Message& m, DecodeNotes& notes) {
    rapidjson::Document doc;
    auto st = parse(json, doc);
    if (!st) return st;
    m.Clear();
    notes.nullEntries.clear();
    return Decoder(&notes).Record(doc, m);
}

Status FromJsonArray(std::string_view json, const Message& prototype, std::vector<std::unique_ptr<Message>>& out) {
    rapidjson::Document doc;
    auto st = parse(json, doc);
    if (!st) return st;
    if (!doc.IsArray())
        return Error::Format("json: cannot unmarshal %s into a list of %s", kindOf(doc),
                             prototype.GetDescriptor()->full_name());
    std::vector<std::unique_ptr<Message>> got;
    Decoder dec;
    for (const Value& e : doc.GetArray()) {
        std::unique_ptr<Message> m(prototype.New());
        if (!e.IsNull()) {
            auto s = dec.Record(e, *m);
            if (!s) return s;
        }
        got.push_back(std::move(m));
    }
    out = std::move(got);
    return Ok();
}

}  // namespace pellwin::pbjson
