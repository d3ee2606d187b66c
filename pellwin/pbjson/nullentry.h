// A null in a JSON list of records: decoded as an empty record with a mark,
// so that a command can tell it from {} and refuse it. The mark is an
// unknown field; copies field by field leave it behind.
#pragma once

#include <google/protobuf/message.h>

namespace pellwin::pbjson {

void MarkNullEntry(google::protobuf::Message& m);
bool IsNullEntry(const google::protobuf::Message& m);

}  // namespace pellwin::pbjson
