// Texts as a camera's IoT command (decoded, the device filled in, command 76
// rewritten) and as client answers to a session with calls waiting: the
// answer checks of both requests and the delivery into the reply registry,
// which must never block nor fill a queue beyond its two places.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/global/ravlink_calls.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"

namespace {

using namespace pellwin;

struct Waiting {
    global::SessionInfoPtr session = std::make_shared<global::SessionInfo>();
    std::unique_ptr<global::PendingCall> first, second;
    Waiting() {
        session->SafeChan = std::make_shared<global::ReplyRegistry>();
        first = std::make_unique<global::PendingCall>(session);
        second = std::make_unique<global::PendingCall>(session);
    }
    void drain() {
        std::string got;
        for (auto* c : {first.get(), second.get()})
            while (c->Wait(std::chrono::milliseconds(0), got) == global::PendingCall::Outcome::Answered) {
            }
    }
};

void iotRequest(const std::string& text) {
    ::common::QeiotCmd in;
    const bool plain = pbjson::FromJson(text, in).ok();
    ::common::QeiotCmd cmd;
    if (!global::DecodeIotRequest(text, "cam1", cmd).ok()) {
        if (plain) std::abort();  // the same text must fail the same way
        return;
    }
    if (cmd.did().empty()) std::abort();
    const bool rewritten = in.cmds_size() == 1 && cmd.cmds(0).pint_size() == in.cmds(0).pint_size() + 1;
    if (rewritten && (!cmd.cmds(0).pbs().empty() || in.cmds(0).cid() != 76)) std::abort();
    (void)global::ExpectsNoAnswer(cmd);
    auto json = pbjson::ToJson(cmd);
    if (json.ok()) {
        ::common::QeiotCmd back;
        if (!pbjson::FromJson(json.value(), back).ok()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Waiting waiting;
    const std::string text(reinterpret_cast<const char*>(data), size);
    iotRequest(text);
    for (const auto& a : {global::CheckCustomerCmdAnswer(text, "cam1"), global::CheckConnQeiotAnswer(text, "cam1")})
        if (a.fault == global::AnswerCheck::Fault::None && a.text.empty()) std::abort();
    auto id = global::AnswerCallid(text);
    if (id.ok()) {
        const auto& reg = waiting.session->SafeChan;
        int taken = 0;
        for (int i = 0; i < 3; ++i) taken += reg->Send(id.value(), text) ? 1 : 0;
        const bool pending = id.value() == waiting.first->Id() || id.value() == waiting.second->Id();
        if (taken != (pending ? 2 : 0)) std::abort();
        waiting.drain();
    }
    return 0;
}
