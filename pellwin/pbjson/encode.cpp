#include "pbjson/encode.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "logs/redact.h"
#include "logs/jsonescape.h"
#include "pbjson/base64.h"
#include "pbjson/form.h"

namespace pellwin::pbjson {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

template <typename T>
bool formatNumber(T v, std::string& out) {
    if (!std::isfinite(v)) return false;
    T a = std::fabs(v);
    bool exp = a != 0 && (a < static_cast<T>(1e-6) || a >= static_cast<T>(1e21));
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, exp ? std::chars_format::scientific : std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // "1e-07" reads "1e-7"; the positive exponents keep their sign.
    size_t n = s.size();
    if (exp && n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
    out += s;
    return true;
}

class Encoder {
public:
    explicit Encoder(bool redact) : redact_(redact) {}

    bool Record(const Message& m) {
        const auto* d = m.GetDescriptor();
        const Reflection* r = m.GetReflection();
        const bool sparse = LeavesZerosOut(d);
        out_ += '{';
        bool first = true;
        for (int i = 0; i < d->field_count(); ++i) {
            const FieldDescriptor* f = d->field(i);
            bool empty = f->is_repeated() ? r->FieldSize(m, f) == 0 : !present(m, r, f);
            if (empty && sparse) continue;
            if (!first) out_ += ',';
            first = false;
            AppendJsonString(f->name(), out_);
            out_ += ':';
            if (redact_ && logs::IsSecretKey(f->name())) {
                AppendJsonString(logs::kRedacted, out_);
                continue;
            }
            if (f->is_repeated()) {
                if (empty) {
                    out_ += "null";
                    continue;
                }
                out_ += '[';
                for (int k = 0, n = r->FieldSize(m, f); k < n; ++k) {
                    if (k) out_ += ',';
                    if (!element(m, r, f, k)) return false;
                }
                out_ += ']';
            } else if (!single(m, r, f)) {
                return false;
            }
        }
        out_ += '}';
        return true;
    }

    std::string& Out() { return out_; }
    const std::string& Failure() const { return failure_; }

private:
    // A singular field that the sparse form writes.
    static bool present(const Message& m, const Reflection* r, const FieldDescriptor* f) {
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE || f->has_presence()) return r->HasField(m, f);
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: return r->GetInt32(m, f) != 0;
        case FieldDescriptor::CPPTYPE_INT64: return r->GetInt64(m, f) != 0;
        case FieldDescriptor::CPPTYPE_UINT32: return r->GetUInt32(m, f) != 0;
        case FieldDescriptor::CPPTYPE_UINT64: return r->GetUInt64(m, f) != 0;
        case FieldDescriptor::CPPTYPE_FLOAT: return r->GetFloat(m, f) != 0;
        case FieldDescriptor::CPPTYPE_DOUBLE: return r->GetDouble(m, f) != 0;
        case FieldDescriptor::CPPTYPE_BOOL: return r->GetBool(m, f);
        case FieldDescriptor::CPPTYPE_ENUM: return r->GetEnumValue(m, f) != 0;
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string scratch;
            return !r->GetStringReference(m, f, &scratch).empty();
        }
        default: return false;
        }
    }

    bool floating(double v, bool is32, const FieldDescriptor* f) {
        bool ok = is32 ? FormatFloat(static_cast<float>(v), out_) : FormatDouble(v, out_);
        if (!ok) failure_ = "json: unsupported value: " + std::string(std::isnan(v) ? "NaN" : v > 0 ? "+Inf" : "-Inf") +
                            " in field " + f->full_name();
        return ok;
    }

    void bytesOrString(const std::string& v, const FieldDescriptor* f, bool nullWhenEmpty) {
        if (f->type() == FieldDescriptor::TYPE_BYTES) {
            if (v.empty() && nullWhenEmpty) {
                out_ += "null";
                return;
            }
            out_ += '"';
            out_ += Base64Encode(v);
            out_ += '"';
            return;
        }
        AppendJsonString(v, out_);
    }

    bool single(const Message& m, const Reflection* r, const FieldDescriptor* f) {
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: out_ += std::to_string(r->GetInt32(m, f)); return true;
        case FieldDescriptor::CPPTYPE_INT64: out_ += std::to_string(r->GetInt64(m, f)); return true;
        case FieldDescriptor::CPPTYPE_UINT32: out_ += std::to_string(r->GetUInt32(m, f)); return true;
        case FieldDescriptor::CPPTYPE_UINT64: out_ += std::to_string(r->GetUInt64(m, f)); return true;
        case FieldDescriptor::CPPTYPE_FLOAT: return floating(r->GetFloat(m, f), true, f);
        case FieldDescriptor::CPPTYPE_DOUBLE: return floating(r->GetDouble(m, f), false, f);
        case FieldDescriptor::CPPTYPE_BOOL: out_ += r->GetBool(m, f) ? "true" : "false"; return true;
        case FieldDescriptor::CPPTYPE_ENUM: out_ += std::to_string(r->GetEnumValue(m, f)); return true;
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string scratch;
            bytesOrString(r->GetStringReference(m, f, &scratch), f, true);
            return true;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
            if (!r->HasField(m, f)) {
                out_ += "null";
                return true;
            }
            return Record(r->GetMessage(m, f));
        }
        return true;
    }

    bool element(const Message& m, const Reflection* r, const FieldDescriptor* f, int k) {
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: out_ += std::to_string(r->GetRepeatedInt32(m, f, k)); return true;
        case FieldDescriptor::CPPTYPE_INT64: out_ += std::to_string(r->GetRepeatedInt64(m, f, k)); return true;
        case FieldDescriptor::CPPTYPE_UINT32: out_ += std::to_string(r->GetRepeatedUInt32(m, f, k)); return true;
        case FieldDescriptor::CPPTYPE_UINT64: out_ += std::to_string(r->GetRepeatedUInt64(m, f, k)); return true;
        case FieldDescriptor::CPPTYPE_FLOAT: return floating(r->GetRepeatedFloat(m, f, k), true, f);
        case FieldDescriptor::CPPTYPE_DOUBLE: return floating(r->GetRepeatedDouble(m, f, k), false, f);
        case FieldDescriptor::CPPTYPE_BOOL: out_ += r->GetRepeatedBool(m, f, k) ? "true" : "false"; return true;
        case FieldDescriptor::CPPTYPE_ENUM: out_ += std::to_string(r->GetRepeatedEnumValue(m, f, k)); return true;
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string scratch;
            bytesOrString(r->GetRepeatedStringReference(m, f, k, &scratch), f, false);
            return true;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE: {
            const Message& e = r->GetRepeatedMessage(m, f, k);
            if (EmptyEntriesAreNull(f->full_name()) && e.ByteSizeLong() == 0) {
                out_ += "null";
                return true;
            }
            return Record(e);
        }
        }
        return true;
    }

    const bool redact_;
    std::string out_;
    std::string failure_;
};

Result<std::string> encode(const Message& m, bool redact) {
    Encoder e(redact);
    if (!e.Record(m)) return Error(e.Failure());
    return std::move(e.Out());
}

}  // namespace

bool FormatFloat(float v, std::string& out) { return formatNumber(v, out); }
bool FormatDouble(double v, std::string& out) { return formatNumber(v, out); }

void AppendJsonString(std::string_view s, std::string& out) {
    out += '"';
    logs::AppendJsonEscaped(out, s, logs::kApiEscapes);
    out += '"';
}

Result<std::string> ToJson(const Message& m) { return encode(m, false); }

Result<std::string> ToLogJson(const Message& m) { return encode(m, true); }

std::string LogJson(const Message& m) {
    auto r = ToLogJson(m);
    return r.ok() ? std::move(r).value() : std::string("null");
}

}  // namespace pellwin::pbjson
