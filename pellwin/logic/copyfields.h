// Copies a camera answer into an API reply (and an API request into a
// camera request) by field name: the two schemas give the same values the
// same names, and each side may hold fields the other has not. Nested
// records become new records of the target's type, an absent one stays
// absent, lists of records keep their order; numbers convert between the
// integer widths as a plain assignment would.
#pragma once

#include <google/protobuf/message.h>

namespace pellwin::logic {

void CopyFields(const google::protobuf::Message& from, google::protobuf::Message& to);

}  // namespace pellwin::logic
