// What the session gets of a command the broker pushed: the JSON text of a
// CallQeiotCmd, made from the publish request when it carries one.
#pragma once

#include <optional>
#include <string>

#include "base/common/common.pb.h"
#include "qemq/qemqd/QEMQPublish.pb.h"

namespace pellwin::qemq {

// "topic", "did", "sdid", "timestamp", "cid", "pint", "pfloat", "pstr",
// "pbs" of the first command; a key whose value is empty or zero is left out.
// A float that is no number (NaN, an infinity) is written as null.
std::string CallQeiotCmdJSON(const std::string& topic, const ::common::QeiotCmd& cmd);

// The JSON for the session, or none with the reason: only format 4 with
// cmdid 8 or 9, command type 0 and a body that is a QeiotCmd holding at
// least one command goes on.
std::optional<std::string> PublishToCall(const QEMQPublish::Req& req, std::string& why);

}  // namespace pellwin::qemq
