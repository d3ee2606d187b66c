// The camera's IoT command relayed to the client: the form the client gets
// (the device filled in, command 76 rewritten), the commands the camera does
// not wait on, and the answers that count.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "common/global/ravlink_av.h"
#include "global/client_answers.h"
#include "global/recording_server.h"
#include "support/log_capture.h"

namespace pellwin::global {
namespace {

using testsupport::AgentMessage;
using testsupport::AnswerTo;
using testsupport::ClientSession;
using testsupport::JsonText;

// The relayed call blocks until the client answers, so it runs on its own thread while the test
// plays the client. The session is captured by reference and must outlive the future; the request
// is copied. A future from std::async waits in its destructor, so a failed ASSERT in the caller
// still lets the call end before the session goes away.
std::future<std::string> iotCmd(ClientSession& s, const std::string& request) {
    return std::async(std::launch::async, [&s, request] {
        UserAgentCallbacks cb;
        return cb.ConnQeiotCmdCB(s.User(), s.Did(), request);
    });
}

TEST(ConnQeiotCmd, TheClientGetsTheCommandInItsForm) {
    // The rows mark the bounds of the rewrite: command 76 must be alone in cmds, with exactly four
    // pint values starting with 1 and exactly four bytes in pbs. Those bytes are then read as an
    // unsigned big-endian number, appended as a fifth value, and pbs is dropped: "AAABLA==" is 00
    // 00 01 2C, so 300. The last two rows show that a missing did is filled in from the session, a
    // did already there is kept, and a seq of 0 is left out.
    struct Case {
        const char* name;
        const char* request;
        const char* body;  // as the client gets it
    } cases[] = {
        {"76 with FF FF FF FF", R"({"did":"cam1","cmds":[{"cid":76,"pint":[1,2,3,4],"pbs":"/////w=="}]})",
         R"({"did":"cam1","cmds":[{"cid":76,"pint":[1,2,3,4,4294967295]}]})"},
        {"76 with 00 00 01 2C", R"({"did":"cam1","cmds":[{"cid":76,"pint":[1,7,0,3],"pbs":"AAABLA=="}]})",
         R"({"did":"cam1","cmds":[{"cid":76,"pint":[1,7,0,3,300]}]})"},
        {"76 starting with 2", R"({"did":"cam1","cmds":[{"cid":76,"pint":[2,2,3,4],"pbs":"/////w=="}]})",
         R"({"did":"cam1","cmds":[{"cid":76,"pint":[2,2,3,4],"pbs":"/////w=="}]})"},
        {"76 with three values", R"({"did":"cam1","cmds":[{"cid":76,"pint":[1,2,3],"pbs":"/////w=="}]})",
         R"({"did":"cam1","cmds":[{"cid":76,"pint":[1,2,3],"pbs":"/////w=="}]})"},
        {"76 with three bytes", R"({"did":"cam1","cmds":[{"cid":76,"pint":[1,2,3,4],"pbs":"////"}]})",
         R"({"did":"cam1","cmds":[{"cid":76,"pint":[1,2,3,4],"pbs":"////"}]})"},
        {"two commands", R"({"did":"cam1","cmds":[{"cid":76,"pint":[1,2,3,4],"pbs":"/////w=="},{"cid":1}]})",
         R"({"did":"cam1","cmds":[{"cid":76,"pint":[1,2,3,4],"pbs":"/////w=="},{"cid":1}]})"},
        {"76 elsewhere", R"({"did":"cam1","cmds":[{"cid":75,"pint":[1,2,3,4],"pbs":"/////w=="}]})",
         R"({"did":"cam1","cmds":[{"cid":75,"pint":[1,2,3,4],"pbs":"/////w=="}]})"},
        {"no did", R"({"t":3,"cmds":[{"cid":5,"pstr":["a"]}],"seq":0})", R"({"t":3,"did":"cam1","cmds":[{"cid":5,"pstr":["a"]}]})"},
        {"another did", R"({"did":"sub","cmds":[{"cid":5}]})", R"({"did":"sub","cmds":[{"cid":5}]})"},
    };
    ClientSession s("qu1", "iot-form", "cam1");
    s.Bind();
    size_t n = 0;
    for (const auto& c : cases) {
        auto result = iotCmd(s, c.request);
        // Messages are indexed from 0 and call ids count from 1, so after this increment n is the
        // call id expected below.
        auto msg = AgentMessage(s, n++);
        ASSERT_TRUE(msg.IsObject()) << c.name;
        EXPECT_EQ(JsonText(msg["body"]), c.body) << c.name;
        // The device stands only inside the body here, unlike in the one-way notices, which carry
        // it beside the method.
        EXPECT_FALSE(msg.HasMember("did")) << c.name;
        EXPECT_STREQ(msg["method"].GetString(), "ConnQeiotCmdCB") << c.name;
        EXPECT_EQ(msg["callid"].GetUint64(), n) << c.name;
        // The client's answer goes back as the camera's command.
        EXPECT_TRUE(s.Deliver(AnswerTo(s, msg, R"("body":{"did":"cam1","t":2,"cmds":[{"cid":9,"pint":[7]}]})")));
        // The answer was sent with did first and comes back with t first: it is parsed and written
        // again, not passed through as text.
        EXPECT_EQ(result.get(), R"({"t":2,"did":"cam1","cmds":[{"cid":9,"pint":[7]}]})") << c.name;
        // A finished call must leave no waiting entry behind in the session.
        EXPECT_EQ(s.Session()->SafeChan->Len(), 0u) << c.name;
    }
}

TEST(ConnQeiotCmd, CommandsTheCameraDoesNotWaitOn) {
    // Any one of these is enough not to wait: no cmds at all, a first command 70 even with another
    // after it, or t equal to 1, 21, 31 or 41.
    const char* requests[] = {
        R"({"did":"cam1"})",
        R"({"did":"cam1","cmds":[{"cid":70},{"cid":1}]})",
        R"({"did":"cam1","t":1,"cmds":[{"cid":2}]})",
        R"({"did":"cam1","t":21,"cmds":[{"cid":2}]})",
        R"({"did":"cam1","t":31,"cmds":[{"cid":2}]})",
        R"({"did":"cam1","t":41,"cmds":[{"cid":2}]})",
    };
    ClientSession s("qu2", "iot-nowait", "cam1");
    s.Bind();
    UserAgentCallbacks cb;
    size_t n = 0;
    for (const char* r : requests) {
        // Returns on this thread without any answer: nothing would ever come.
        EXPECT_EQ(cb.ConnQeiotCmdCB(s.User(), s.Did(), r), "") << r;
        auto msg = AgentMessage(s, n++);
        ASSERT_TRUE(msg.IsObject()) << r;
        EXPECT_EQ(msg["callid"].GetUint64(), n) << "call ids 1, 2, 3 ... per session";
        EXPECT_EQ(s.Session()->SafeChan->Len(), 0u) << r;
        // The message did go out with a call id, but no call is waiting under it, so a late answer
        // finds no taker.
        EXPECT_FALSE(s.Deliver(AnswerTo(s, msg, R"("body":{"did":"cam1"})"))) << r;
    }
    // Another session counts its own calls.
    ClientSession other("qu2", "iot-nowait-2", "cam2");
    other.Bind();
    // With neither did nor cmds, this is still sent to the client.
    EXPECT_EQ(cb.ConnQeiotCmdCB(other.User(), other.Did(), R"({"t":21})"), "");
    auto msg = AgentMessage(other, 0);
    ASSERT_TRUE(msg.IsObject());
    EXPECT_EQ(msg["callid"].GetUint64(), 1u);
}

TEST(ConnQeiotCmd, AnswersThatDoNotCount) {
    // The call returns an empty string in each of these cases, so the log text is the only thing
    // that tells the reasons apart.
    struct Case {
        const char* name;
        // The members put into the answer. Only the did inside the body is compared: a did beside
        // it, as in "no body", is logged as an empty one.
        const char* rest;  // nullptr: no answer
        const char* log;
    } cases[] = {
        {"no answer", nullptr, "ConnQeiotCmdCB, did: cam1, uid: qu3, Waiting 2 second, timeout."},
        {"no body", R"("did":"cam1")", "ConnQeiotCmdCB, did: cam1, uid: qu3, recvmsg.did: , not match."},
        {"body of another did", R"("body":{"did":"cam2"})", "recvmsg.did: cam2, not match."},
        {"body without did", R"("body":{"t":3})", "recvmsg.did: , not match."},
        {"body of another type", R"("body":[1])", "json.Unmarshal(recv_websocket_msg)"},
        {"bad command", R"("body":{"did":"cam1","cmds":[{"pint":[1.5]}]})", "json.Unmarshal(recv_websocket_msg)"},
    };
    ClientSession s("qu3", "iot-bad", "cam1");
    s.Bind();
    size_t n = 0;
    for (const auto& c : cases) {
        // Two rows expect the same log text, so each needs its own capture for the count of 1 to
        // hold.
        testsupport::LogCapture logs;
        auto result = iotCmd(s, R"({"did":"cam1","cmds":[{"cid":3}]})");
        auto msg = AgentMessage(s, n++);
        ASSERT_TRUE(msg.IsObject()) << c.name;
        if (c.rest) {
            // Delivery succeeds even for an answer that is then refused: it only hands the message
            // to the waiting call, which judges the content itself.
            EXPECT_TRUE(s.Deliver(AnswerTo(s, msg, c.rest))) << c.name;
        }
        EXPECT_EQ(result.get(), "") << c.name;
        EXPECT_EQ(logs.Count(c.log, "error"), 1) << c.name;
        // This holds for the timeout as well: the call that gave up has removed its own entry.
        EXPECT_EQ(s.Session()->SafeChan->Len(), 0u) << c.name;
    }
}

TEST(ConnQeiotCmd, RequestsThatCannotBeRelayed) {
    ClientSession s("qu4", "iot-fail", "cam1");
    UserAgentCallbacks cb;
    // Neither socket nor address is set yet, so a well-formed request also yields an empty answer.
    EXPECT_EQ(cb.ConnQeiotCmdCB(s.User(), s.Did(), R"({"cmds":[{"cid":3}]})"), "");
    s.Bind();
    // These are not JSON, not an object, or have a field of the wrong type. The last is 100,000
    // braces long, and the log line must still carry it whole.
    const std::string junk[] = {"",           "{",
                                "7",          R"({"t":"x"})",
                                R"({"cmds":{}})", R"({"sdid_bitmap":"!"})",
                                R"({"cmds":[)" + std::string(100000, '{') + "]}"};
    for (const auto& j : junk) {
        testsupport::LogCapture logs;
        EXPECT_EQ(cb.ConnQeiotCmdCB(s.User(), s.Did(), j), "") << j.substr(0, 40);
        EXPECT_EQ(logs.Count("ConnQeiotCmdCB(), did: cam1, uid: qu4, in_cmd: [" + j + "], err: ", "error"), 1)
            << j.substr(0, 40);
    }
    EXPECT_TRUE(s.Pair().Messages().empty());
    // The session keeps its closed socket, so the call gets as far as writing and fails there. It
    // must then withdraw its waiting entry, as no answer can come.
    s.Socket()->Close();
    testsupport::LogCapture logs;
    EXPECT_EQ(cb.ConnQeiotCmdCB(s.User(), s.Did(), R"({"cmds":[{"cid":3}]})"), "");
    EXPECT_EQ(logs.Count("ConnQeiotCmdCB, wsutil.WriteServerBinary(websocket, wmsg), ", "warn"), 1);
    EXPECT_EQ(s.Session()->SafeChan->Len(), 0u);
}

TEST(ConnQeiotCmd, CallbackAddressAnswers) {
    testsupport::RecordingServer server;
    ASSERT_TRUE(server.Started());
    // The status is not looked at: the body of a 404 is returned as the answer.
    server.AnswerWith(404, R"({"did":"cam1"})");
    ClientSession s("qu5", "iot-url", "cam1");
    s.Session()->CallbackURL = server.Url();
    UserAgentCallbacks cb;
    // This command 76 would be rewritten on the WebSocket and given a did. Over the callback
    // address neither happens.
    const std::string asSent = R"({"cmds":[{"cid":76,"pint":[1,2,3,4],"pbs":"/////w=="}]})";
    EXPECT_EQ(cb.ConnQeiotCmdCB(s.User(), s.Did(), asSent), R"({"did":"cam1"})");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/connqeiotcmdcb");
    EXPECT_EQ(server.Requests()[0].body, asSent) << "the camera's text as it came";
}

// Sixteen callers on two sessions, with each session's client answering on
// its own thread as the messages arrive.
TEST(ClientCalls, SixteenConcurrentCallsOnTwoSessions) {
    constexpr int kPerSession = 8;
    ClientSession a("mu1", "many-a", "camA");
    ClientSession b("mu2", "many-b", "camB");
    a.Bind();
    b.Bind();
    auto answerer = [](ClientSession* s) {
        for (int i = 0; i < kPerSession; ++i) {
            // Each answerer takes its session's messages by index. It leaves when one fails to
            // come, so the join below cannot hang on a lost message.
            auto msg = AgentMessage(*s, static_cast<size_t>(i));
            if (!msg.IsObject()) return;
            const std::string method = msg["method"].GetString();
            const std::string did = s->Did();
            std::string rest;
            // The two methods want differently shaped answers: CustomerCmdCB has the did beside
            // the body, the IoT command inside it. Each answer is the request's number plus 1000,
            // so an answer given to the wrong caller shows up as a wrong value.
            if (method == "CustomerCmdCB") {
                const int arg = msg["body"]["arg_int32"][0].GetInt();
                rest = R"("did":")" + did + R"(","body":{"arg_int32":[)" + std::to_string(arg + 1000) + "]}";
            } else {
                const int seq = msg["body"]["seq"].GetInt();
                rest = R"("body":{"did":")" + did + R"(","seq":)" + std::to_string(seq + 1000) + "}";
            }
            (void)s->Deliver(AnswerTo(*s, msg, rest));
        }
    };
    std::thread answerA(answerer, &a), answerB(answerer, &b);
    std::vector<std::future<std::string>> calls;
    std::vector<std::string> want;
    for (int i = 0; i < 2 * kPerSession; ++i) {
        // Odd calls go to b, and the kind changes every two calls: 0 and 1 are CustomerCmdCB on a
        // and b, 2 and 3 are IoT commands on a and b. Each session thus gets four of each kind,
        // the eight its answerer counts on.
        ClientSession& s = i % 2 ? b : a;
        // Starts at 1 because a seq of 0 is left out of the relayed command, and the answerer
        // reads seq from it.
        const int k = i + 1;
        if (i % 4 < 2) {
            // k is copied because it ends with the loop pass. s refers to a or b, which outlive
            // the calls.
            calls.push_back(std::async(std::launch::async, [&s, k] {
                UserAgentCallbacks cb;
                return cb.CustomerCmdCB(s.User(), s.Did(), R"({"arg_int32":[)" + std::to_string(k) + "]}");
            }));
            want.push_back(R"({"arg_int32":[)" + std::to_string(k + 1000) + "]}");
        } else {
            calls.push_back(std::async(std::launch::async, [&s, k] {
                UserAgentCallbacks cb;
                return cb.ConnQeiotCmdCB(s.User(), s.Did(), R"({"cmds":[{"cid":3}],"seq":)" + std::to_string(k) + "}");
            }));
            want.push_back(R"({"did":")" + s.Did() + R"(","seq":)" + std::to_string(k + 1000) + "}");
        }
    }
    // calls and want were filled in step, so the results pair up by index whatever order the calls
    // finish in.
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].get(), want[i]) << i;
    answerA.join();
    answerB.join();
    EXPECT_EQ(a.Session()->SafeChan->Len(), 0u);
    EXPECT_EQ(b.Session()->SafeChan->Len(), 0u);
}

}  // namespace
}  // namespace pellwin::global
