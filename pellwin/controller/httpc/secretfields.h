// Whether a request record can carry a secret anywhere inside it: such a
// request's undecodable body is logged by its length only, since redaction
// needs a body that parses.
#pragma once

#include <google/protobuf/descriptor.h>

namespace pellwin::controller::httpc {

// A field at any depth whose name the logger counts as a secret.
bool CarriesSecret(const google::protobuf::Descriptor* record);

}  // namespace pellwin::controller::httpc
