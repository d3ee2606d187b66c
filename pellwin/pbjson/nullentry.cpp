#include "pbjson/nullentry.h"

#include <google/protobuf/unknown_field_set.h>

namespace pellwin::pbjson {
namespace {

// The highest field number a record can have: no command uses it.
constexpr int kNullEntryField = 536870911;

}  // namespace

void MarkNullEntry(google::protobuf::Message& m) {
    m.GetReflection()->MutableUnknownFields(&m)->AddVarint(kNullEntryField, 1);
}

bool IsNullEntry(const google::protobuf::Message& m) {
    const auto& unknown = m.GetReflection()->GetUnknownFields(m);
    for (int i = 0; i < unknown.field_count(); ++i)
        if (unknown.field(i).number() == kNullEntryField) return true;
    return false;
}

}  // namespace pellwin::pbjson
