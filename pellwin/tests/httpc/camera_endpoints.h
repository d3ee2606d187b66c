// The camera command endpoints end to end: the agent's HTTP front end, a
// session put straight into the table, and cameras of the qerpc peer's
// camera mode opened for it through the agent's own OpenDevice route. What
// a camera received is read back from its recorded frames.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "baselib/common/format.h"
#include "common/global/startup.h"
#include "httpc_fixture.h"
#include "model/sessiontasks.h"
#include "qerpc/tcpcliconn.h"
#include "support/camerahelper.h"
#include "support/gate.h"
#include "support/loopback_socket.h"

namespace pellwin::httpc_test {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

// Standard Base64 with padding, as the API writes bytes.
inline std::string Base64(const Bytes& b) {
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// One route's request, what the camera answers and must receive, and the
// envelope's body on success.
struct CommandCase {
    const char* command;
    const char* more;      // further keys of the request, "k":v,...
    uint64_t camId;        // the camera command
    const char* answer;    // the camera's answer, plain JSON
    const char* sent;      // what the camera must receive, plain JSON
    const char* reply;     // the envelope's "body"
};

// A request refused before anything reaches the camera: its result and
// text (none: the decoder's, whatever it says).
struct RefusedCase {
    const char* command;
    const char* more;
    uint64_t result;
    const char* text;
};

// A request whose camera command the camera refuses: 49 with this text.
struct CameraRefusal {
    const char* command;
    const char* more;
    uint64_t camId;
    const char* text;
};

class CameraEndpoints : public AgentTest {
protected:
    static constexpr const char* kUser = "ce-user";

    // The device callbacks every session's connections use.
    static void SetUpTestSuite() {
        AgentTest::SetUpTestSuite();
        global::InitPackage();
    }
    void TearDown() override {
        model::SessionTasks().JoinAll();
        (void)global::ConnectionCache.IterCb([](const std::string& k, const global::ConnectionInfoPtr& ci) {
            if (ci && ci->Conn) (void)ci->Conn->Close();
            global::ConnectionCache.Remove(k);
        });
        (void)global::Closecache.IterCb([](const std::string& k, const int64_t&) { global::Closecache.Remove(k); });
        AgentTest::TearDown();
    }

    // OpenDevice over the HTTP route, on a connection of its own.
    testsupport::OpenDeviceFace HttpFace() {
        return [this](const std::string& sid, const std::string& did) {
            Client c(agent());
            const Envelope e = c.Command("OpenDevice", Sprintf(R"({"session_id":"%s","did":"%s"})", sid, did));
            return testsupport::OpenOutcome{e.result, e.errorMsg, ""};
        };
    }

    // A camera opened for a session of its own ("s-" and the did).
    struct Opened {
        std::string sid, did;
        qerpc_peer::CameraMode* cam = nullptr;
    };
    Opened open(const std::string& did) {
        Opened o{"s-" + did, did, &cams.Add(did)};
        auto session = testsupport::CameraSession(kUser, o.sid);
        const auto opened = cams.OpenCamera(session, did, HttpFace());
        EXPECT_EQ(opened.code, 0u) << opened.error;
        EXPECT_TRUE(o.cam->Peer().WaitLive(1, 30s));
        return o;
    }

    // The request body for the opened camera with the given further keys
    // ("" for none), as `"k":v,...`.
    static std::string body(const Opened& o, const std::string& more = "") {
        return Sprintf(R"({"session_id":"%s","did":"%s"%s%s})", o.sid, o.did, more.empty() ? "" : ",", more);
    }

    static void answer(const Opened& o, uint64_t cmdId, const std::string& json, uint64_t code = 0) {
        std::string error;
        ASSERT_TRUE(o.cam->ScriptJson(cmdId, json, error, code)) << error;
    }

    // The requests of one command the camera received, in order.
    static std::vector<qerpc_peer::CameraFrame> requests(const Opened& o, uint64_t cmdId) {
        std::vector<qerpc_peer::CameraFrame> out;
        for (auto& f : o.cam->Frames())
            if (f.frame.kind == packets::PacketKind::Cmd && f.frame.rpcType == packets::kRPCRequest &&
                f.frame.cmdId == cmdId)
                out.push_back(f);
        return out;
    }
    // Every command request the camera received but heartbeats.
    static size_t commandsReceived(const Opened& o) {
        size_t n = 0;
        for (auto& f : o.cam->Frames())
            if (f.frame.kind == packets::PacketKind::Cmd && f.frame.rpcType == packets::kRPCRequest &&
                f.frame.cmdId != 107)
                ++n;
        return n;
    }

    // Calls on the opened camera's link end after `ms` without an answer,
    // and the link stays open after one.
    static void shortTimeout(const Opened& o, int64_t ms) {
        auto link = testsupport::StoredLink(kUser, o.did);
        ASSERT_NE(link, nullptr);
        auto conn = link->GetConn();
        conn->SetautoClose(false);
        std::dynamic_pointer_cast<qerpc::TCPCliConn>(conn)->SyncWriteTimeoutMs.store(ms);
    }

    // The camera's link closed while the connection is still listed: the
    // close takes the entry away, so it is put back as a command racing the
    // close would still find it.
    static void closeLinkKeepListed(const Opened& o) {
        const std::string key = global::ConnKey(kUser, o.did);
        auto ci = global::ConnectionCache.Get(key);
        ASSERT_TRUE(ci.ok());
        ASSERT_TRUE(ci.value()->Conn->Close().ok());
        (void)global::ConnectionCache.Set(key, ci.value());
    }

    // Each case on the opened camera in turn: result 0, its body, and one
    // request of its camera command received as given.
    void runCases(const Opened& o, const std::vector<CommandCase>& cases) {
        Client c(agent());
        for (const auto& row : cases) {
            SCOPED_TRACE(Sprintf("%s %s", row.command, row.more));
            answer(o, row.camId, row.answer);
            const size_t before = requests(o, row.camId).size();
            const Envelope e = c.Command(row.command, body(o, row.more));
            EXPECT_EQ(e.result, 0u) << e.errorMsg;
            EXPECT_EQ(e.body, row.reply);
            const auto seen = requests(o, row.camId);
            ASSERT_EQ(seen.size(), before + 1);
            EXPECT_EQ(seen.back().json, row.sent) << seen.back().jsonError;
        }
    }

    void expectRefused(const Opened& o, const std::vector<RefusedCase>& cases) {
        Client c(agent());
        const size_t before = commandsReceived(o);
        for (const auto& r : cases) {
            SCOPED_TRACE(Sprintf("%s %s", r.command, r.more));
            const Envelope e = c.Command(r.command, body(o, r.more));
            EXPECT_EQ(e.result, r.result);
            if (r.text) EXPECT_EQ(e.errorMsg, r.text);
            else EXPECT_FALSE(e.errorMsg.empty());
            EXPECT_EQ(e.body, R"("")");
        }
        EXPECT_EQ(commandsReceived(o), before);
    }

    // The camera answers each case's command with `code`; the reply is
    // empty.
    void expectCameraRefusals(const Opened& o, uint64_t code, const std::vector<CameraRefusal>& cases) {
        Client c(agent());
        for (const auto& r : cases) {
            SCOPED_TRACE(r.command);
            answer(o, r.camId, "{}", code);
            const Envelope e = c.Command(r.command, body(o, r.more));
            EXPECT_EQ(e.result, 49u);
            EXPECT_EQ(e.errorMsg, r.text);
            EXPECT_EQ(e.body, R"("")");
        }
    }

    // The camera stays silent to the command: 49 with `lead` and the link's
    // own reason after it; calls on the link end quickly from then on.
    void expectSilentCall(const Opened& o, uint64_t camId, const std::string& command, const std::string& more,
                          const std::string& lead) {
        shortTimeout(o, 200);
        qerpc_peer::Reply silent;
        silent.silent = true;
        o.cam->Script(camId, silent);
        Client c(agent());
        const Envelope quiet = c.Command(command, body(o, more));
        EXPECT_EQ(quiet.result, 49u);
        EXPECT_EQ(quiet.errorMsg.rfind(lead, 0), 0u) << quiet.errorMsg;
        EXPECT_GT(quiet.errorMsg.size(), lead.size()) << "the link's own reason follows";
    }

    // A client that posts the command and hangs up while the camera holds
    // its answer: the command still runs to the camera's answer.
    void hangUpDuring(const Opened& o, uint64_t camId, const std::string& command, const std::string& more) {
        testsupport::Gate release;
        std::atomic<bool> asked{false};
        o.cam->BeforeAnswer(camId, [&] {
            asked.store(true);
            release.Wait();
        });
        {
            testsupport::Socket s(SOCK_STREAM, agent().Port());
            ASSERT_TRUE(s.ok());
            const std::string json = body(o, more);
            const std::string req = Sprintf(
                "POST %s HTTP/1.1\r\nHost: x\r\nX-Pellwin-Token: %s\r\nContent-Type: application/json\r\n"
                "Content-Length: %d\r\n\r\n%s",
                controller::HttpRoute(command), agent().Token(), json.size(), json);
            ASSERT_TRUE(s.Send(Bytes(req.begin(), req.end())));
            ASSERT_TRUE(waitUntil([&] { return asked.load(); }));
        }  // the client is gone while the camera holds its answer
        release.Open();
        ASSERT_TRUE(waitUntil([&] { return !linesOf(command).empty(); }));
        EXPECT_EQ(linesOf(command)[0].Field("code"), "0") << "the command ran to the camera's answer";
        EXPECT_EQ(requests(o, camId).size(), 1u);
        o.cam->BeforeAnswer(camId, nullptr);
    }

    testsupport::LanCameras cams;
};

}  // namespace pellwin::httpc_test
