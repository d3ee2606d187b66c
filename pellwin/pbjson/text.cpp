#include "pbjson/text.h"

#include <memory>
#include <vector>

#include "logs/redact.h"

namespace pellwin::pbjson {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

void redact(Message& m) {
    const auto* r = m.GetReflection();
    std::vector<const FieldDescriptor*> fields;
    r->ListFields(m, &fields);
    for (const FieldDescriptor* f : fields) {
        if (logs::IsSecretKey(f->name())) {
            if (f->cpp_type() == FieldDescriptor::CPPTYPE_STRING && !f->is_repeated()) {
                r->SetString(&m, f, logs::kRedacted);
            } else if (f->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
                for (int i = 0, n = r->FieldSize(m, f); i < n; ++i) r->SetRepeatedString(&m, f, i, logs::kRedacted);
            } else {
                r->ClearField(&m, f);
            }
            continue;
        }
        if (f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
        if (f->is_repeated()) {
            for (int i = 0, n = r->FieldSize(m, f); i < n; ++i) redact(*r->MutableRepeatedMessage(&m, f, i));
        } else {
            redact(*r->MutableMessage(&m, f));
        }
    }
}

}  // namespace

std::string String(const Message& m) {
    std::unique_ptr<Message> copy(m.New());
    copy->CopyFrom(m);
    redact(*copy);
    return copy->ShortDebugString();
}

}  // namespace pellwin::pbjson
