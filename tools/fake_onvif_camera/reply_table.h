#pragma once
// The fake camera's table of operations, filled by one file per group of
// services: (namespace, local name) -> the builder of its answer.
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "onvif_replies.h"

namespace fake_onvif {

using ReplyBuilder = std::function<BuiltReply(const SoapRequest&, ReplyContext&)>;
using ReplyTable = std::map<std::pair<std::string, std::string>, ReplyBuilder>;

// A reply of status 200 around `body`.
BuiltReply answer(const std::string& body);
// A refusal of a malformed argument (status 400, ter:InvalidArgVal).
BuiltReply invalidArgument(const std::string& reason);
// An operation whose answer carries nothing: "<prefix:<Name>Response/>".
ReplyBuilder emptyResponse(const char* prefix);

// Device information, services, media, imaging, events and PTZ.
void addMediaReplies(ReplyTable& table);
// System, network and time settings of the device service.
void addSystemReplies(ReplyTable& table);

}  // namespace fake_onvif
