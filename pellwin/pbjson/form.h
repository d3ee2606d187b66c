// Which JSON form a record takes: the shared records (package common, and
// BindInfo) leave zero values out wherever they stand; every other record
// writes all its fields, null for empty bytes, an empty list or an absent
// record.
#pragma once

#include <google/protobuf/descriptor.h>

namespace pellwin::pbjson {

inline bool LeavesZerosOut(const google::protobuf::Descriptor* d) {
    return d->file()->package() == "common" || d->full_name() == "BindInfo";
}

}  // namespace pellwin::pbjson
