// The camera's one-way notices and the broker's pushed commands on their way
// to the client: the WebSocket messages, the posts to a callback address
// when no socket is bound, and nothing when the session has neither.
#include <gtest/gtest.h>

#include <functional>

#include "common/global/ravlink_av.h"
#include "global/client_session.h"
#include "global/recording_server.h"
#include "support/log_capture.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;

// One row is sent two ways and compared as whole strings, so the key order in message and body is
// part of the expectation, not only the values. A new notice needs both texts.
struct Notice {
    const char* name;
    std::function<void(UserAgentCallbacks&, const std::string& user, const std::string& did)> send;
    std::string message;  // on the WebSocket, for the device "cam1"
    std::string path;     // of the callback post
    std::string body;     // of the callback post
};

// In the JSON these bytes travel as base64: 1, 2, 3 becomes "AQID", and the single byte 0xff of
// kFile becomes "/w==".
const Bytes kPayload{1, 2, 3};
const uauser::CallFilePacket kFile{7, 1024, {0xff}};
// The fields already stand in the order the relay writes them, so input and expected body can be
// the same text. A push in another order comes out rearranged, as the last test here shows.
const char* kPush = R"({"topic":"qe/u1","did":"cam1","sdid":"s","timestamp":17,"cid":5,"pint":[1,2],"pbs":"AQ=="})";
const char* kPushBody = R"({"topic":"qe/u1","did":"cam1","sdid":"s","timestamp":17,"cid":5,"pint":[1,2],"pbs":"AQ=="})";

// The post body is the WebSocket message without "method", since the path takes over that role.
// Two rows share "/firewallratecb", so only the values in their bodies tell them apart. PushCmdCB
// ignores the device argument, because the command text carries its own did.
std::vector<Notice> notices() {
    return {
        {"CustomerCB", [](auto& cb, auto& u, auto& d) { cb.CustomerCB(u, d, kPayload); },
         R"({"body":"AQID","did":"cam1","method":"CustomerCB"})", "/customercb", R"({"body":"AQID","did":"cam1"})"},
        {"FileCB", [](auto& cb, auto& u, auto& d) { cb.FileCB(u, d, kFile); },
         R"({"body":{"file_id":7,"offset":1024,"payload":"/w=="},"did":"cam1","method":"FileCB"})", "/filecb",
         R"({"body":{"file_id":7,"offset":1024,"payload":"/w=="},"did":"cam1"})"},
        {"FirewareRateCB", [](auto& cb, auto& u, auto& d) { cb.FirewareRateCB(u, d, 1, 55); },
         R"({"channel":1,"did":"cam1","method":"FirewareRateCB","rate":55})", "/firewallratecb",
         R"({"channel":1,"did":"cam1","rate":55})"},
        {"StorageFormatRateCB", [](auto& cb, auto& u, auto& d) { cb.StorageFormatRateCB(u, d, 2, -1); },
         R"({"channel":2,"did":"cam1","method":"StorageFormatRateCB","rate":-1})", "/firewallratecb",
         R"({"channel":2,"did":"cam1","rate":-1})"},
        {"FileRecvRateCB", [](auto& cb, auto& u, auto& d) { cb.FileRecvRateCB(u, d, 9, 4096); },
         R"({"did":"cam1","fileid":9,"method":"FileRecvRateCB","recvsize":4096})", "/filerecvratecb",
         R"({"did":"cam1","fileid":9,"recvsize":4096})"},
        {"PushCmdCB", [](auto& cb, auto& u, auto&) { cb.QeiotCmdCB(u, kPush); },
         std::string(R"({"body":)") + kPushBody + R"(,"method":"PushCmdCB"})", "/pushcmdcb", kPushBody},
    };
}

TEST(Notices, GoldenWebsocketMessages) {
    UserAgentCallbacks cb;
    for (const auto& n : notices()) {
        // A fresh session for each row starts with an empty message list, so the comparison with a
        // one-element vector also catches a stray message already received.
        testsupport::ClientSession s("u1", "ws-golden", "cam1");
        s.Bind();
        // A callback address beside the socket is not used.
        s.Session()->CallbackURL = "http://127.0.0.1:1";
        n.send(cb, s.User(), s.Did());
        ASSERT_TRUE(s.Pair().WaitMessages(1, 20s)) << n.name;
        EXPECT_EQ(s.Pair().Messages(), std::vector<std::string>{n.message}) << n.name;
    }
}

TEST(Notices, CallbackPostsWithoutSocket) {
    testsupport::RecordingServer server;
    ASSERT_TRUE(server.Started());
    UserAgentCallbacks cb;
    testsupport::ClientSession s("u1", "cb-only", "cam1");
    s.Session()->CallbackURL = server.Url();
    const auto all = notices();
    // All rows go through one unbound session, and request i is later compared with row i, so the
    // posts must also arrive in the order they were sent.
    for (const auto& n : all) n.send(cb, s.User(), s.Did());
    ASSERT_TRUE(server.WaitRequests(all.size(), 20s));
    const auto got = server.Requests();
    ASSERT_EQ(got.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(got[i].method, "POST") << all[i].name;
        EXPECT_EQ(got[i].target, all[i].path) << all[i].name;
        EXPECT_EQ(got[i].body, all[i].body) << all[i].name;
        // Copied because got is const and the lookup by [] may insert. A header that was not sent
        // then reads as empty and fails its comparison.
        auto h = got[i].headers;
        EXPECT_EQ(h["content-type"], "application/json") << all[i].name;
        EXPECT_EQ(h["user-agent"], "QORVIOTCallback") << all[i].name;
        EXPECT_EQ(h["contentencoding"], "UTF-8") << all[i].name;
    }
}

TEST(Notices, NeitherSocketNorAddressSendsNothing) {
    testsupport::RecordingServer server;
    ASSERT_TRUE(server.Started());
    UserAgentCallbacks cb;
    // The same user's other session, bound and with an address, for another
    // camera: nothing of "cam1" may reach it.
    testsupport::ClientSession other("u2", "other", "cam2");
    other.Bind();
    testsupport::ClientSession s("u2", "silent", "cam1");
    for (const auto& n : notices()) {
        if (std::string(n.name) == "PushCmdCB") continue;  // by user, not by camera
        n.send(cb, s.User(), s.Did());
    }
    // A marker through the other session: once it is there, anything sent
    // before it would be too.
    cb.FileRecvRateCB("u2", "cam2", 1, 1);
    ASSERT_TRUE(other.Pair().WaitMessages(1, 20s));
    const auto got = other.Pair().Messages();
    // A leaked "cam1" notice would show up either as a second message or as the first one with the
    // wrong did, which is why both the count and the did are checked.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"did\":\"cam2\""), std::string::npos) << got[0];
    EXPECT_TRUE(server.Requests().empty());
}

TEST(Notices, FirmwareProgressWarnsWithoutSocket) {
    testsupport::LogCapture logs;
    UserAgentCallbacks cb;
    testsupport::ClientSession s("u3", "fw", "cam1");
    cb.FirewareRateCB(s.User(), s.Did(), 1, 10);
    EXPECT_EQ(logs.Count("FirewareRateCB, uid: u3, did: cam1, 没有发现SessionID.", "warn"), 1);
    s.Bind();
    cb.FirewareRateCB(s.User(), s.Did(), 1, 20);
    ASSERT_TRUE(s.Pair().WaitMessages(1, 20s));
    // The shorter text matches the warning for whichever user or camera, so a count still at 1
    // means the call made after Bind logged no further one.
    EXPECT_EQ(logs.Count("没有发现SessionID", "warn"), 1);
}

TEST(PushedCommands, ReachTheUsersLastSessionOrAreLogged) {
    testsupport::LogCapture logs;
    UserAgentCallbacks cb;
    cb.QeiotCmdCB("nobody", kPush);
    EXPECT_EQ(logs.Count("QeiotCmdCB(), GetSessionInfoByUser(nobody), not find.", "warn"), 1);

    // In turn: empty, cut off, an array instead of an object, a number as did, an array as topic,
    // a string as pint, and broken base64. User "u4" has no session yet, so the parse error is
    // reported without one.
    const char* junk[] = {"", "{", "[1]", R"({"did":5})", R"({"topic":[]})", R"({"pint":"x"})", R"({"pbs":"%%"})"};
    for (const char* j : junk) {
        // A new capture per text ties the single error to that text.
        testsupport::LogCapture one;
        cb.QeiotCmdCB("u4", j);
        EXPECT_EQ(one.Count("QeiotCmdCB(), in_cmd: [", "error"), 1) << j;
    }

    testsupport::ClientSession s("u4", "push", "cam1");
    // The session exists but has neither socket nor address. The warning names cam9, the did
    // inside the command, not the session's cam1.
    cb.QeiotCmdCB("u4", R"({"did":"cam9"})");
    EXPECT_EQ(logs.Count("QeiotCmdCB, GetSessionInfoByDid(cam9), not find.", "warn"), 1);
    s.Bind();
    cb.QeiotCmdCB("u4", R"({"did":"cam9","pstr":["a"],"pfloat":[0.5]})");
    ASSERT_TRUE(s.Pair().WaitMessages(1, 20s));
    // It arrives although the session belongs to cam1, since the user picks the session. The body
    // is written anew in a fixed field order: pfloat now comes before pstr.
    EXPECT_EQ(s.Pair().Messages()[0], R"({"body":{"did":"cam9","pfloat":[0.5],"pstr":["a"]},"method":"PushCmdCB"})");
    // A float the broker's side could only write as null (NaN, an infinity)
    // stays null, not 0.
    cb.QeiotCmdCB("u4", R"({"did":"cam9","pfloat":[null,0.5,null]})");
    ASSERT_TRUE(s.Pair().WaitMessages(2, 20s));
    EXPECT_EQ(s.Pair().Messages()[1], R"({"body":{"did":"cam9","pfloat":[null,0.5,null]},"method":"PushCmdCB"})");
}

}  // namespace
}  // namespace pellwin::global
