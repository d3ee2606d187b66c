// Which JSON form a record takes. The plain form (zero values left out
// wherever they stand) belongs to the shared records (package common, and
// payment.proto's BindInfo) and to the camera command packages, with the
// packageless AI records, and to the few API records named one by one
// (CloseDevice.Req); every other record takes the API form, which writes all
// its fields, null for empty bytes, an empty list or an absent record.
#pragma once

#include <google/protobuf/descriptor.h>

#include <string_view>

namespace pellwin::pbjson {

// The packages of the plain form, and the packageless files that take it.
bool PlainFormPackage(std::string_view package);
bool PlainFormFile(std::string_view fileName);
// Single records of the plain form in a package of the API form.
bool PlainFormMessage(std::string_view fullName);
// Lists of records whose empty entries stand for absent ones: an empty entry
// is written null (and null reads back as one), so the count survives.
bool EmptyEntriesAreNull(std::string_view fieldFullName);

inline bool LeavesZerosOut(const google::protobuf::Descriptor* d) {
    const auto* f = d->file();
    if (f->package().empty()) return PlainFormFile(f->name());
    return PlainFormPackage(f->package()) || PlainFormMessage(d->full_name());
}

}  // namespace pellwin::pbjson
