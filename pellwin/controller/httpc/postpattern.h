// The one way every command endpoint answers: POST decodes the body into the
// command's request, runs the pre-check and the operation of the command's
// variant and answers the reply envelope; the post-step and the request log
// follow once the answer is sent. GET answers a fixed text. The template in
// commandcontroller.h gives each command its types; everything else is here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <google/protobuf/message.h>

#include "baselib/common/error.h"
#include "controller/commandtable.h"
#include "httpserver/context.h"
#include "micro/qorvtx/context.h"

namespace pellwin::controller::httpc {

using google::protobuf::Message;

// The whole body of every GET to a command route (59 bytes).
inline constexpr char kGetText[] = "不支持的访问方式，请使用POST进行相关访问.";

// What an operation gives back; resp may be none when code is not 0.
struct Outcome {
    std::shared_ptr<const Message> resp;
    uint64_t code = 0;
    std::optional<Error> err;
};

using Operation = Outcome (*)(const qorvtx::ContextPtr& ctx, const Message& req);
using MessageMaker = std::shared_ptr<Message> (*)();

// One command as the pattern sees it, made once per command type.
struct CommandEndpoint {
    const CommandRow* row = nullptr;
    std::string_view name;
    MessageMaker newRequest = nullptr;
    MessageMaker newResponse = nullptr;
    Operation operation = nullptr;  // none: its logic is not in this build
    bool secretRequest = false;     // an undecodable body is logged by its length
    bool requestInInfoLine = false;
};

// The endpoint's derived flags filled from the row and the request record.
CommandEndpoint MakeEndpoint(const CommandRow& row, MessageMaker newRequest, MessageMaker newResponse, Operation operation);

void ServeGet(httpserver::HttpContext& http);
void ServePost(httpserver::HttpContext& http, const CommandEndpoint& endpoint);

}  // namespace pellwin::controller::httpc
