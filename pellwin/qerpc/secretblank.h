// A copy of a request fit for keeping: the fields the logger treats as
// secrets (logs::IsSecretKey) are blanked, at every depth.
#pragma once

#include <google/protobuf/message.h>

#include <memory>

namespace pellwin::qerpc {

void BlankSecrets(google::protobuf::Message& msg);
std::shared_ptr<google::protobuf::Message> BlankedCopy(const google::protobuf::Message& msg);

}  // namespace pellwin::qerpc
