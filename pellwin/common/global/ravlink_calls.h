// The pieces shared by the camera requests that wait for the client's
// answer: the pending call in the session's reply registry, the two answer
// forms the client sends back, and the IoT command's own rules (the
// command-76 rewrite, the commands that get no answer).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CustomCmd.pb.h"
#include "base/common/common.pb.h"
#include "baselib/common/result.h"
#include "common/global/sessioninfo.h"
#include "lowutil/safechannel.h"

namespace pellwin::global {

// How long a camera request waits for the client's answer.
inline constexpr std::chrono::milliseconds kClientAnswerWait{2000};

// One call to the client: its id, and its reply queue stored under the id in
// the session's registry from construction until destruction, so every way
// out of the request removes it.
class PendingCall {
public:
    explicit PendingCall(const SessionInfoPtr& session);
    ~PendingCall();
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    uint64_t Id() const { return id_; }
    enum class Outcome { Answered, TimedOut, Closed };
    // Waits for the first answer.
    Outcome Wait(std::chrono::milliseconds limit, std::string& answer);

private:
    std::shared_ptr<ReplyRegistry> registry_;
    std::shared_ptr<lowutil::ReplyQueue> queue_;
    uint64_t id_ = 0;
};

// The answer to "CustomerCmdCB": "session_id", "method", "callid", "did" and
// a CustomCmd request as "body".
struct CallCustomerCmdAnswer {
    std::string SessionID;
    std::string Method;
    uint64_t Callid = 0;
    std::string Did;
    bool HasBody = false;
    CustomCmd::Req Body;
};
Result<CallCustomerCmdAnswer> DecodeCallCustomerCmdAnswer(std::string_view text);

// The answer to "ConnQeiotCmdCB": "session_id", "method", "callid" and a
// QeiotCmd as "body".
struct ConnQeiotAnswer {
    std::string SessionID;
    std::string Method;
    uint64_t Callid = 0;
    bool HasBody = false;
    ::common::QeiotCmd Body;
};
Result<ConnQeiotAnswer> DecodeConnQeiotAnswer(std::string_view text);

// What an answer gives the camera: the text it gets, or why it gets none
// (with the decoder's words, or the did the answer named).
struct AnswerCheck {
    enum class Fault { None, Undecodable, OtherDevice };
    Fault fault = Fault::None;
    std::string text;
};
// The body of an answer for the device, as JSON (null without one).
AnswerCheck CheckCustomerCmdAnswer(std::string_view answer, const std::string& did);
// The body of an answer whose command names the device; an answer without
// one names none.
AnswerCheck CheckConnQeiotAnswer(std::string_view answer, const std::string& did);

// The checked answer's text, or empty with its Error line; `func` names the
// operation in the log.
std::string AnswerForCamera(const char* func, const AnswerCheck& answer, const std::string& did,
                            const std::string& uid);

// Only the "callid" of an answer, as the endpoint routes it; none when the
// text is no object or the id is missing or no unsigned number.
Result<uint64_t> AnswerCallid(std::string_view text);

// The camera's IoT command as the client gets it: decoded, an empty did set
// to the device's, command 76 rewritten.
Status DecodeIotRequest(std::string_view inCmd, const std::string& did, ::common::QeiotCmd& cmd);

// A lone command 76 whose four values start with 1 and whose four bytes
// follow: the bytes, big-endian unsigned, become a fifth value and leave
// the command.
void RewriteCmd76(::common::QeiotCmd& cmd);

// The commands the camera does not wait on: no command, a first command 70,
// or the kinds 1, 21, 31 and 41.
bool ExpectsNoAnswer(const ::common::QeiotCmd& cmd);

// The values of a repeated field as a list the log formats with %v.
template <typename Repeated>
std::vector<int64_t> LogList(const Repeated& r) {
    return std::vector<int64_t>(r.begin(), r.end());
}

}  // namespace pellwin::global
