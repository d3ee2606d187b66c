// The camera command endpoints end to end: the agent's HTTP front end, a
// session put straight into the table, and cameras of the qerpc peer's
// camera mode opened for it through the agent's own OpenDevice route. What
// a camera received is read back from its recorded frames.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <string>
#include <vector>

#include "baselib/common/format.h"
#include "common/global/startup.h"
#include "httpc_fixture.h"
#include "model/sessiontasks.h"
#include "qerpc/tcpcliconn.h"
#include "support/camerahelper.h"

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

    testsupport::LanCameras cams;
};

}  // namespace pellwin::httpc_test
