// The client's answers to the agent's commands, handed to the command that
// waits under their call id, and its talk-back frames for a device of its
// session; bad records are logged and reading goes on.
#include "common/global/ravlink_calls.h"
#include "httpc/websocket_fixture.h"

namespace pellwin::testsupport {
namespace {

using namespace std::chrono_literals;

std::string customAnswer(const std::string& sid, uint64_t id, const std::string& did, const std::string& body) {
    return R"({"session_id":")" + sid + R"(","method":"CustomerCmdCB","callid":)" + std::to_string(id) +
           R"(,"did":")" + did + R"(","body":)" + body + "}";
}

std::string iotAnswer(const std::string& sid, uint64_t id, const std::string& body) {
    return R"({"session_id":")" + sid + R"(","method":"ConnQeiotCmdCB","callid":)" + std::to_string(id) +
           (body.empty() ? "" : R"(,"body":)" + body) + "}";
}

TEST_F(WebsocketEndpoint, CustomCommandAnswerReachesItsWaiterInRecordOrder) {
    auto a = Session("alice", "sa");
    auto client = Bound(a);
    global::PendingCall call(a);
    EXPECT_EQ(call.Id(), 1u);
    // Keys in another order and a body written loosely come back re-encoded.
    client->SendText(R"({"body":{"arg_bytes":"AQI=","arg_int32":[1,2]},"did":"cam","callid":1,)"
                     R"("method":"CustomerCmdCB","session_id":"sa"})");
    std::string text;
    ASSERT_EQ(call.Wait(20s, text), global::PendingCall::Outcome::Answered);
    EXPECT_EQ(text, R"({"session_id":"sa","method":"CustomerCmdCB","callid":1,"did":"cam",)"
                    R"("body":{"arg_int32":[1,2],"arg_bytes":"AQI="}})");
    const auto checked = global::CheckCustomerCmdAnswer(text, "cam");
    EXPECT_EQ(checked.fault, global::AnswerCheck::Fault::None);
    EXPECT_EQ(checked.text, R"({"arg_int32":[1,2],"arg_bytes":"AQI="})");
    EXPECT_TRUE(logs_.WaitFor("sid: sa, did: cam, callid: 1, send: true, write ok.", 20s, 1, "debug"));
}

TEST_F(WebsocketEndpoint, IotAnswerWithAndWithoutBody) {
    auto a = Session("alice", "sa");
    auto client = Bound(a);
    {
        global::PendingCall call(a);
        client->SendBinary(iotAnswer("sa", call.Id(), R"({"did":"cam","cmds":[{"cid":5,"pint":[1,2]}]})"));
        std::string text;
        ASSERT_EQ(call.Wait(20s, text), global::PendingCall::Outcome::Answered);
        EXPECT_EQ(text, R"({"session_id":"sa","method":"ConnQeiotCmdCB","callid":1,)"
                        R"("body":{"did":"cam","cmds":[{"cid":5,"pint":[1,2]}]}})");
        EXPECT_EQ(global::CheckConnQeiotAnswer(text, "cam").fault, global::AnswerCheck::Fault::None);
    }
    {
        global::PendingCall call(a);
        client->SendBinary(iotAnswer("sa", call.Id(), ""));
        std::string text;
        ASSERT_EQ(call.Wait(20s, text), global::PendingCall::Outcome::Answered);
        EXPECT_EQ(text, R"({"session_id":"sa","method":"ConnQeiotCmdCB","callid":2,"body":null})");
        EXPECT_EQ(global::CheckConnQeiotAnswer(text, "cam").fault, global::AnswerCheck::Fault::OtherDevice);
        EXPECT_TRUE(logs_.WaitFor("sid: sa, did: , callid: 2, send: true, write ok.", 20s, 1, "debug"));
    }
}

TEST_F(WebsocketEndpoint, ConcurrentCallsGetTheirOwnAnswers) {
    auto a = Session("alice", "sa");
    auto client = Bound(a);
    global::PendingCall first(a);
    global::PendingCall second(a);
    ASSERT_EQ(second.Id(), first.Id() + 1);
    client->SendBinary(customAnswer("sa", second.Id(), "cam", R"({"arg_string":["two"]})"));
    client->SendBinary(customAnswer("sa", first.Id(), "cam", R"({"arg_string":["one"]})"));
    std::string one, two;
    ASSERT_EQ(first.Wait(20s, one), global::PendingCall::Outcome::Answered);
    ASSERT_EQ(second.Wait(20s, two), global::PendingCall::Outcome::Answered);
    EXPECT_NE(one.find(R"(["one"])"), std::string::npos) << one;
    EXPECT_NE(two.find(R"(["two"])"), std::string::npos) << two;
}

TEST_F(WebsocketEndpoint, AnswersBeyondTheQueueOrWithoutWaiterAreDroppedAtOnce) {
    auto a = Session("alice", "sa");
    auto client = Bound(a);
    global::PendingCall call(a);
    for (int i = 0; i < 3; ++i) client->SendBinary(customAnswer("sa", call.Id(), "cam", "{}"));
    client->SendBinary(customAnswer("sa", 999, "cam", "{}"));
    // Reading went on at once: the marker is answered.
    EXPECT_TRUE(Settled(*client).empty());
    EXPECT_EQ(logs_.Count("callid: 1, send: true", "debug"), 2);
    EXPECT_EQ(logs_.Count("callid: 1, send: false", "debug"), 1);
    EXPECT_EQ(logs_.Count("callid: 999, send: false", "debug"), 1);
}

TEST_F(WebsocketEndpoint, AnswerNamingAnotherSessionNeverReachesIt) {
    auto a = Session("alice", "sa");
    auto b = Session("bob", "sb");
    auto client = Bound(a);
    global::PendingCall forB(b);
    global::PendingCall forA(a);
    client->SendBinary(customAnswer("sb", forB.Id(), "cam", "{}"));
    client->SendBinary(customAnswer("sa", forA.Id(), "cam", "{}"));
    std::string text;
    ASSERT_EQ(forA.Wait(20s, text), global::PendingCall::Outcome::Answered);
    // The answer for B was read first, on the same path: it is not there.
    EXPECT_EQ(forB.Wait(0ms, text), global::PendingCall::Outcome::TimedOut);
}

TEST_F(WebsocketEndpoint, TalkBackFaultsAreLoggedAndTheSocketStaysOpen) {
    auto a = Session("alice", "sa");
    auto cam = AddConn(a, "cam-a");
    auto client = Bound(a);
    auto frame = [](const std::string& sid, const std::string& body) {
        return R"({"method":"AudioVideoCallback","session_id":")" + sid + R"(","body":)" + body + "}";
    };
    struct Case {
        const char* name;
        std::string msg;
        std::string warn;
    } cases[] = {
        {"no body", R"({"method":"AudioVideoCallback","session_id":"sa"})", "wsavp.Body is nil, continue."},
        {"empty payload", frame("sa", R"({"did":"cam-a","payload":""})"), "pushConnAVPacket, payload is nil."},
        {"no did", frame("sa", R"({"payload":"AAEC"})"), "pushConnAVPacket, did or session_id is nil."},
        {"unknown device", frame("sa", R"({"did":"cam-x","payload":"AAEC"})"),
         "pushConnAVPacket, global.GetRavlink(alice, cam-x), not find."},
        {"device never dialled", frame("sa", R"({"did":"cam-a","payload":"AAEC"})"), "did: cam-a, pushConnAVPacket, "},
        {"bad Base64", frame("sa", R"({"did":"cam-a","payload":"A*EC"})"), "global.WebsocketAVPacket), json: \"payload\""},
        {"body not an object", frame("sa", R"("cam-a")"), "global.WebsocketAVPacket), json: \"body\" is string"},
        {"seq out of range", frame("sa", R"({"did":"cam-a","payload":"AAEC","av_seq":4294967296})"),
         "json: \"av_seq\" is no 32-bit integer"},
        {"file id negative", frame("sa", R"({"did":"cam-a","payload":"AAEC","file_id":-1})"),
         "json: \"file_id\" is no 64-bit integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = logs_.Count(c.warn, "warn");
        client->SendBinary(c.msg);
        EXPECT_TRUE(Settled(*client).empty());
        EXPECT_EQ(logs_.Count(c.warn, "warn"), before + 1);
    }
    EXPECT_TRUE(global::SessionCache.Get("sa").ok());
    (void)cam;
}

TEST_F(WebsocketEndpoint, BadAnswerRecordsAreLogged) {
    auto a = Session("alice", "sa");
    auto client = Bound(a);
    const char* inputs[] = {
        R"({"session_id":"sa","method":"CustomerCmdCB","callid":-1,"did":"cam"})",
        R"({"session_id":"sa","method":"CustomerCmdCB","callid":18446744073709551616,"did":"cam"})",
        R"({"session_id":"sa","method":"CustomerCmdCB","callid":1,"did":"cam","body":[1]})",
        R"({"session_id":"sa","method":"CustomerCmdCB","callid":1,"did":"cam","body":{"arg_bytes":"%%"}})",
        R"({"session_id":"sa","method":"ConnQeiotCmdCB","callid":"1"})",
        R"({"session_id":"sa","method":"ConnQeiotCmdCB","callid":1,"body":{"cmds":"many"}})",
    };
    for (const char* in : inputs) client->SendText(in);
    EXPECT_TRUE(Settled(*client).empty());
    EXPECT_EQ(logs_.Count("json.Unmarshal(msg, &global.WebsocketCallCustomerCmd)", "warn"), 4);
    EXPECT_EQ(logs_.Count("json.Unmarshal(msg, &global.WebsocketConnQeiot)", "warn"), 2);
}

}  // namespace
}  // namespace pellwin::testsupport
