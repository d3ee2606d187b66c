// A command module for tests, made the way the generated schema bindings
// make theirs: a descriptor whose request and response handlers decode
// qerpctest.Req and Resp and hand them to a controller with dispatch on.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "proto/echo.pb.h"
#include "qerpc/service.h"

namespace pellwin::testsupport {

using qerpc::RPCConnPtr;

struct EchoController {
    // Default: answer with Resp{text, n} of the request (WriteResp).
    std::function<Status(const RPCConnPtr&, packets::CmdPacket&, const qerpctest::Req&)> onReq;
    std::function<Status(const RPCConnPtr&, packets::CmdPacket&, const qerpctest::Resp&)> onResp;

    std::atomic<int> reqs{0};
    std::atomic<int> resps{0};
    std::atomic<int> destructs{0};

    std::mutex mu;
    std::vector<qerpctest::Resp> respSeen;  // every response handed over
    std::vector<uint64_t> respCodes;
    std::vector<uint64_t> respSeqs;
};

using EchoControllerPtr = std::shared_ptr<EchoController>;

// The process-wide descriptor of a test command id (made on first use).
qerpc::ServiceDesc& EchoDesc(uint64_t cmdID, const std::string& name = "Echo");

// A registry with the module registered under cmdID.
qerpc::ServicePtr EchoService(uint64_t cmdID, const EchoControllerPtr& ctl, const std::string& name = "Echo");

Status AnswerEcho(const RPCConnPtr& conn, packets::CmdPacket& pkt, const qerpctest::Req& req);

qerpctest::Req MakeReq(const std::string& text, int64_t n = 0);

// Waits until the controller has seen `n` responses.
bool WaitResps(const EchoController& ctl, int n, std::chrono::milliseconds timeout);

}  // namespace pellwin::testsupport
