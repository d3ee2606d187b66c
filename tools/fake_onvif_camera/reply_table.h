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

// Numbers as cameras write them: no trailing zeros ("0.5", "50").
std::string numberText(double v);
// The whole of `text` as a number; false (and *out untouched) otherwise.
bool parseNumber(const std::string& text, double* out);
// A reply of status 200 around `body`.
BuiltReply answer(const std::string& body);
// A refusal of a malformed argument (status 400, ter:InvalidArgVal).
BuiltReply invalidArgument(const std::string& reason);
// An operation whose answer carries nothing: "<prefix:<Name>Response/>".
ReplyBuilder emptyResponse(const char* prefix);

// Device information, services, media, imaging and events.
void addMediaReplies(ReplyTable& table);
// System, network, time settings and scopes of the device service.
void addSystemReplies(ReplyTable& table);
// The PTZ service: moves, presets, status, node and configurations.
void addPtzReplies(ReplyTable& table);

}  // namespace fake_onvif
