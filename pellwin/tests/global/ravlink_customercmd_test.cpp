// The camera's custom command relayed to the client over a real WebSocket
// and answered from the client's reply within the wait, or answered empty.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "common/global/ravlink_av.h"
#include "global/client_answers.h"
#include "global/recording_server.h"
#include "support/log_capture.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;
using testsupport::AgentMessage;
using testsupport::AnswerTo;
using testsupport::ClientSession;

// Relays custom commands of a camera to a client and checks what the camera gets back. The
// callback blocks until an answer arrives or the wait ends, so the tests run it on its own thread,
// read the message it wrote, and deliver a reply carrying that message's call id. The reply
// reaches the waiting call through the session's registry, which must be empty again once the call
// has ended. A failure of any tested kind gives the camera an empty string, and the log tells the
// reasons apart.
const char* kRequest = R"({"arg_int32":[4,5],"arg_string":["x"]})";

// Runs the callback on another thread, since the test has to play the client while the call waits.
// The request is copied, but the session is captured by reference and must outlive the future.
std::future<std::string> customCmd(ClientSession& s, const std::string& request = kRequest) {
    return std::async(std::launch::async, [&s, request] {
        UserAgentCallbacks cb;
        return cb.CustomerCmdCB(s.User(), s.Did(), request);
    });
}

// Three calls on one session: a normal answer, one without a body, and one preceded by an
// unreadable reply. Messages are read by index, so each call moves the index on by one.
TEST(CustomerCmd, TheClientsAnswerReachesTheCamera) {
    ClientSession s("cu1", "cc-answer", "cam1");
    s.Bind();
    auto result = customCmd(s);
    auto msg = AgentMessage(s, 0);
    ASSERT_TRUE(msg.IsObject());
    EXPECT_EQ(s.Pair().Messages()[0],
              R"({"body":{"arg_int32":[4,5],"arg_string":["x"]},"callid":1,"did":"cam1","method":"CustomerCmdCB"})");
    EXPECT_TRUE(s.Deliver(AnswerTo(s, msg, R"("did":"cam1","body":{"arg_int32":[9],"arg_bytes":"AQ=="})")));
    EXPECT_EQ(result.get(), R"({"arg_int32":[9],"arg_bytes":"AQ=="})");
    EXPECT_EQ(s.Session()->SafeChan->Len(), 0u);

    // An answer without a body: the camera gets null.
    result = customCmd(s);
    msg = AgentMessage(s, 1);
    ASSERT_TRUE(msg.IsObject());
    // Call ids count up within the session, so the second call has id 2.
    EXPECT_EQ(msg["callid"].GetUint64(), 2u);
    EXPECT_TRUE(s.Deliver(AnswerTo(s, msg, R"("did":"cam1")")));
    EXPECT_EQ(result.get(), "null");

    // Nesting past the readers' bound is no answer the endpoint can route;
    // a large but well-formed one goes through whole.
    result = customCmd(s);
    msg = AgentMessage(s, 2);
    ASSERT_TRUE(msg.IsObject());
    // The refused reply does not end the call: it stays pending, and the good answer with the same
    // id still completes it. Both must be delivered before the wait of two seconds is over.
    EXPECT_FALSE(s.Deliver(AnswerTo(s, msg, R"("did":"cam1","body":)" + std::string(100000, '['))));
    const std::string big(1 << 20, 'z');
    EXPECT_TRUE(s.Deliver(AnswerTo(s, msg, R"("did":"cam1","body":{"arg_string":[")" + big + R"("]})")));
    EXPECT_EQ(result.get(), R"({"arg_string":[")" + big + R"("]})");
    EXPECT_EQ(s.Session()->SafeChan->Len(), 0u);
}

// The endpoint routes by call id, so Deliver succeeds even for a reply with the wrong device or a
// malformed body. The callback judges the content afterwards and gives up on the first bad reply
// instead of waiting for a better one.
TEST(CustomerCmd, AnswersThatDoNotCountLeaveTheCameraEmpty) {
    struct Case {
        const char* name;
        const char* rest;  // nullptr: no answer at all
        const char* log;
    } cases[] = {
        {"no answer", nullptr, "CustomerCmdCB, Waiting 2 second, timeout."},
        {"another did", R"("did":"cam2","body":{})", "CustomerCmdCB, did: cam1, uid: cu2, recvmsg.did: cam2, not match."},
        {"no did", R"("body":{"arg_int32":[1]})", "recvmsg.did: , not match."},
        {"did of another type", R"("did":5)", "json.Unmarshal(recv_websocket_msg)"},
        {"body of another type", R"("did":"cam1","body":"x")", "json.Unmarshal(recv_websocket_msg)"},
        {"body with bad fields", R"("did":"cam1","body":{"arg_int32":["a"]})", "json.Unmarshal(recv_websocket_msg)"},
        {"bytes of another type", R"("did":"cam1","body":{"arg_bytes":5})", "json.Unmarshal(recv_websocket_msg)"},
    };
    ClientSession s("cu2", "cc-bad", "cam1");
    s.Bind();
    size_t n = 0;
    for (const auto& c : cases) {
        // A new capture for each case, so that the count of one belongs to this call alone.
        testsupport::LogCapture logs;
        auto result = customCmd(s);
        auto msg = AgentMessage(s, n++);
        ASSERT_TRUE(msg.IsObject()) << c.name;
        std::string answer;
        if (c.rest) {
            answer = AnswerTo(s, msg, c.rest);
            EXPECT_TRUE(s.Deliver(answer)) << c.name;
        }
        EXPECT_EQ(result.get(), "") << c.name;
        EXPECT_EQ(logs.Count(c.log, "error"), 1) << c.name;
        EXPECT_EQ(s.Session()->SafeChan->Len(), 0u) << c.name;
        // What comes after the call ended finds no queue.
        if (answer.empty()) answer = AnswerTo(s, msg, R"("did":"cam1","body":{})");
        // An id whose call is over is no longer registered, so a late reply is refused rather than
        // left for the next call.
        EXPECT_FALSE(s.Deliver(answer)) << c.name;
    }
}

TEST(CustomerCmd, RequestsThatCannotBeRelayed) {
    ClientSession s("cu3", "cc-fail", "cam1");
    {
        testsupport::LogCapture logs;
        // No socket is bound and no callback address answers, so the call ends empty, though the
        // parsed arguments are still logged.
        EXPECT_EQ(customCmd(s).get(), "");
        EXPECT_TRUE(logs.Has("CustomerCmdCB, did: cam1, arg_int: [4 5].", "debug"));
    }
    s.Bind();
    // Requests that do not parse into the command's fields: wrong types, bad base64, a number
    // beyond int32 and nesting 100000 levels deep. Each is refused with one error that quotes it
    // in full.
    const std::string junk[] = {"",
                                "nope",
                                "[]",
                                R"({"arg_int32":"x"})",
                                R"({"arg_bytes":"%"})",
                                R"({"arg_int32":[1e40]})",
                                R"({"arg_string":[)" + std::string(100000, '[') + "]}"};
    for (const auto& j : junk) {
        testsupport::LogCapture logs;
        EXPECT_EQ(customCmd(s, j).get(), "") << j.substr(0, 40);
        EXPECT_EQ(logs.Count("CustomerCmdCB(), in_cmd: [" + j + "], err: ", "error"), 1) << j.substr(0, 40);
    }
    // Nothing was written for the junk, so the request is checked before it goes to the client.
    EXPECT_TRUE(s.Pair().Messages().empty());
    // With the socket closed, the request parses but the write fails. That is a warning, and the
    // pending call is still taken out of the registry.
    s.Socket()->Close();
    testsupport::LogCapture logs;
    EXPECT_EQ(customCmd(s).get(), "");
    EXPECT_EQ(logs.Count("CustomerCmdCB, wsutil.WriteServerBinary(websocket, wmsg), ", "warn"), 1);
    EXPECT_EQ(s.Session()->SafeChan->Len(), 0u);
}

TEST(CustomerCmd, CallbackAddressAnswersWhateverItsStatus) {
    testsupport::RecordingServer server;
    ASSERT_TRUE(server.Started());
    server.AnswerWith(500, R"({"arg_int32":[3]})");
    ClientSession s("cu4", "cc-url", "cam1");
    s.Bind();  // the address goes first
    s.Session()->CallbackURL = server.Url();
    // The odd spacing is deliberate: the posted body must equal it, which shows that the text is
    // forwarded as received and not written anew.
    const std::string asSent = R"({ "arg_int32" : [4] })";
    EXPECT_EQ(customCmd(s, asSent).get(), R"({"arg_int32":[3]})");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/customercmdcb");
    EXPECT_EQ(server.Requests()[0].body, asSent);
    EXPECT_TRUE(s.Pair().Messages().empty());
}

TEST(CustomerCmd, ConcurrentCallsOfOneSessionGetTheirOwnAnswers) {
    ClientSession s("cu5", "cc-two", "cam1");
    s.Bind();
    auto first = customCmd(s, R"({"arg_int32":[1]})");
    auto second = customCmd(s, R"({"arg_int32":[2]})");
    // The two threads may write in either order, so message 0 need not belong to the first call.
    // The argument inside tells them apart.
    auto a = AgentMessage(s, 0);
    auto b = AgentMessage(s, 1);
    ASSERT_TRUE(a.IsObject() && b.IsObject());
    EXPECT_NE(a["callid"].GetUint64(), b["callid"].GetUint64());
    // Answered in the other order, each with ten times its argument.
    for (auto* m : {&b, &a}) {
        // Argument 1 is answered with 10 and 2 with 20, so a swapped answer would show in the
        // results.
        const int arg = (*m)["body"]["arg_int32"][0].GetInt();
        EXPECT_TRUE(s.Deliver(AnswerTo(s, *m, R"("did":"cam1","body":{"arg_int32":[)" + std::to_string(arg * 10) + "]}")));
    }
    EXPECT_EQ(first.get(), R"({"arg_int32":[10]})");
    EXPECT_EQ(second.get(), R"({"arg_int32":[20]})");
}

// A call registers itself on construction and leaves on destruction. In between its queue holds
// two answers, and Send reports false instead of blocking when it is full or the id is unknown.
TEST(ReplyRegistry, PendingCallTakesTwoAnswersAndNothingAfterItEnds) {
    ClientSession s("cu6", "cc-reg", "cam1");
    const auto& reg = s.Session()->SafeChan;
    uint64_t id = 0;
    {
        PendingCall call(s.Session());
        id = call.Id();
        EXPECT_EQ(id, 1u);
        EXPECT_EQ(reg->Len(), 1u);
        EXPECT_TRUE(reg->Send(id, "one"));
        EXPECT_TRUE(reg->Send(id, "two"));
        EXPECT_FALSE(reg->Send(id, "three")) << "a full queue refuses at once";
        EXPECT_FALSE(reg->Send(id + 1, "nobody waits"));
        std::string got;
        // An answer is already queued, so a wait of zero succeeds, and the oldest comes out first.
        EXPECT_EQ(call.Wait(0ms, got), PendingCall::Outcome::Answered);
        EXPECT_EQ(got, "one");
    }
    // The scope's end removed the call although the second answer was never read.
    EXPECT_EQ(reg->Len(), 0u);
    EXPECT_FALSE(reg->Send(id, "late"));
    PendingCall next(s.Session());
    // Ids are not reused, so a late answer for call 1 cannot reach this one.
    EXPECT_EQ(next.Id(), 2u);
}

}  // namespace
}  // namespace pellwin::global
