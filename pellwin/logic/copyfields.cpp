#include "logic/copyfields.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

namespace pellwin::logic {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

bool isInteger(FieldDescriptor::CppType t) {
    return t == FieldDescriptor::CPPTYPE_INT32 || t == FieldDescriptor::CPPTYPE_INT64 ||
           t == FieldDescriptor::CPPTYPE_UINT32 || t == FieldDescriptor::CPPTYPE_UINT64 ||
           t == FieldDescriptor::CPPTYPE_ENUM || t == FieldDescriptor::CPPTYPE_BOOL;
}

bool compatible(const FieldDescriptor* a, const FieldDescriptor* b) {
    if (a->is_repeated() != b->is_repeated()) return false;
    if (a->cpp_type() == b->cpp_type()) return true;
    return isInteger(a->cpp_type()) && isInteger(b->cpp_type());
}

// One integer value read at its own width, as a 64-bit pattern.
uint64_t readInteger(const Message& m, const FieldDescriptor* f, int index) {
    const Reflection* r = m.GetReflection();
    const bool rep = index >= 0;
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        return static_cast<uint64_t>(static_cast<int64_t>(rep ? r->GetRepeatedInt32(m, f, index) : r->GetInt32(m, f)));
    case FieldDescriptor::CPPTYPE_INT64:
        return static_cast<uint64_t>(rep ? r->GetRepeatedInt64(m, f, index) : r->GetInt64(m, f));
    case FieldDescriptor::CPPTYPE_UINT32: return rep ? r->GetRepeatedUInt32(m, f, index) : r->GetUInt32(m, f);
    case FieldDescriptor::CPPTYPE_UINT64: return rep ? r->GetRepeatedUInt64(m, f, index) : r->GetUInt64(m, f);
    case FieldDescriptor::CPPTYPE_ENUM:
        return static_cast<uint64_t>(
            static_cast<int64_t>(rep ? r->GetRepeatedEnumValue(m, f, index) : r->GetEnumValue(m, f)));
    case FieldDescriptor::CPPTYPE_BOOL: return (rep ? r->GetRepeatedBool(m, f, index) : r->GetBool(m, f)) ? 1 : 0;
    default: return 0;
    }
}

void writeInteger(Message& m, const FieldDescriptor* f, uint64_t v) {
    const Reflection* r = m.GetReflection();
    const bool rep = f->is_repeated();
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
        const auto x = static_cast<int32_t>(v);
        rep ? r->AddInt32(&m, f, x) : r->SetInt32(&m, f, x);
        break;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
        const auto x = static_cast<int64_t>(v);
        rep ? r->AddInt64(&m, f, x) : r->SetInt64(&m, f, x);
        break;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
        const auto x = static_cast<uint32_t>(v);
        rep ? r->AddUInt32(&m, f, x) : r->SetUInt32(&m, f, x);
        break;
    }
    case FieldDescriptor::CPPTYPE_UINT64: rep ? r->AddUInt64(&m, f, v) : r->SetUInt64(&m, f, v); break;
    case FieldDescriptor::CPPTYPE_ENUM: {
        const auto x = static_cast<int>(static_cast<int64_t>(v));
        rep ? r->AddEnumValue(&m, f, x) : r->SetEnumValue(&m, f, x);
        break;
    }
    case FieldDescriptor::CPPTYPE_BOOL: rep ? r->AddBool(&m, f, v != 0) : r->SetBool(&m, f, v != 0); break;
    default: break;
    }
}

void copyOne(const Message& from, const FieldDescriptor* ff, int index, Message& to, const FieldDescriptor* tf) {
    const Reflection* fr = from.GetReflection();
    const Reflection* tr = to.GetReflection();
    const bool rep = index >= 0;
    switch (ff->cpp_type()) {
    case FieldDescriptor::CPPTYPE_MESSAGE: {
        const Message& sub = rep ? fr->GetRepeatedMessage(from, ff, index) : fr->GetMessage(from, ff);
        Message* dst = rep ? tr->AddMessage(&to, tf) : tr->MutableMessage(&to, tf);
        // The shared records (the time task) are one type on both sides.
        if (sub.GetDescriptor() == dst->GetDescriptor())
            dst->CopyFrom(sub);
        else
            CopyFields(sub, *dst);
        break;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
        std::string s = rep ? fr->GetRepeatedString(from, ff, index) : fr->GetString(from, ff);
        rep ? tr->AddString(&to, tf, std::move(s)) : tr->SetString(&to, tf, std::move(s));
        break;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
        const float v = rep ? fr->GetRepeatedFloat(from, ff, index) : fr->GetFloat(from, ff);
        rep ? tr->AddFloat(&to, tf, v) : tr->SetFloat(&to, tf, v);
        break;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
        const double v = rep ? fr->GetRepeatedDouble(from, ff, index) : fr->GetDouble(from, ff);
        rep ? tr->AddDouble(&to, tf, v) : tr->SetDouble(&to, tf, v);
        break;
    }
    default: writeInteger(to, tf, readInteger(from, ff, index)); break;
    }
}

}  // namespace

void CopyFields(const Message& from, Message& to) {
    const auto* fd = from.GetDescriptor();
    const auto* td = to.GetDescriptor();
    const Reflection* fr = from.GetReflection();
    for (int i = 0; i < fd->field_count(); ++i) {
        const FieldDescriptor* ff = fd->field(i);
        const FieldDescriptor* tf = td->FindFieldByName(ff->name());
        if (!tf || !compatible(ff, tf)) continue;
        if (ff->is_repeated()) {
            const int n = fr->FieldSize(from, ff);
            for (int k = 0; k < n; ++k) copyOne(from, ff, k, to, tf);
        } else if (ff->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || fr->HasField(from, ff)) {
            copyOne(from, ff, -1, to, tf);
        }
    }
}

}  // namespace pellwin::logic
