#pragma once
// The library started and logged in to fake cameras, for the tests of its
// interface, its requests and its receive dispatch. The library is
// process-wide, so every case runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "drevik/drevik.h"
#include "drevik/drevik_request.h"
#include "fake_drevik_camera/camera.h"
#include "log_capture.h"
#include "streams_service_app/ss_node.h"
#include "streams_service_app/streams_service_app.h"
#include "streams_test_support.h"
#include "test_keys.h"
#include "utl_log.h"

namespace drevik_test {

// Requests go to a non-zero camera channel so that a lost channel shows.
constexpr uint8_t kChannel = 3;

inline std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Distinct non-zero bytes, so that a shifted or cut copy shows.
inline std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(1 + (seed + i * 7) % 251);
    return out;
}

// The commands the camera received, in order.
inline std::vector<uint32_t> commandsOf(const std::vector<fake_drevik::Request>& requests) {
    std::vector<uint32_t> out;
    for (const auto& r : requests) out.push_back(r.head.command);
    return out;
}

// The library's error line after a failed wait.
inline std::string responseLine(mirv_session_s* session, uint32_t command, int result) {
    char line[128];
    std::snprintf(line, sizeof line, "session %p req %x recv response %d", static_cast<void*>(session), command,
                  result);
    return line;
}

// What drevik_connect needs to log in to `camera` with `version`
// (major << 16 | minor).
inline drevik_connect_param_s loginParam(const fake_drevik::Camera& camera, uint32_t version) {
    drevik_connect_param_s p{};
    p.version = version;
    std::strcpy(p.ip, "127.0.0.1");
    p.port = camera.port();
    std::strcpy(p.username, "admin");
    std::strcpy(p.password, "Secret-Pass-42");
    p.timeout = 3;
    p.heartbeat_interval = 60;
    p.heartbeat_timeout_count = 3;
    return p;
}

// A command no test scripts otherwise, for the round trip below.
constexpr uint32_t kMarkerCommand = 0x1010FF00;

// One request's round trip to `camera` on `session`. The camera sends its
// reply behind whatever it sent before on the same ordered link, and the
// library hands both out on one thread in that order; the library's own
// earlier requests went out before this one. So once the reply is in, the
// camera has seen every earlier request and the library has handed out
// everything the camera sent before.
inline bool roundTrip(fake_drevik::Camera& camera, mirv_session_s* session) {
    camera.script([](fake_drevik::CameraScript& s) { s.replies[kMarkerCommand] = fake_drevik::ReplyScript{}; });
    return _drevik_send_req_recv_rsp(session, 0, kMarkerCommand, 0, 0, nullptr, 0, 10000, nullptr, nullptr) == 100;
}

// The nodes of the library's client connections still in the service's tree.
// The service reports a connection's end before its node goes, so once the
// node is gone no report of it can follow.
inline size_t clientNodes() { return nodeIds(sservice_root(), SS_NODE_CLIENT).size(); }

// A connection status the library reported.
struct StatusReport {
    mirv_session_s* session;
    int status;
};

class CommandSession : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::take();
        {
            std::lock_guard<std::mutex> lock(statusMutex());
            statusList().clear();
        }
        init_.role = 5;
        init_.conn_max_num = 8;
        init_.connect_status_cb = onStatus;
        init_.log_cb = LogCapture::utilitySink;
    }
    // The library's threads run until the process ends; stop them before the
    // process tears down what they log into.
    void TearDown() override {
        drevik_release();
        sservice_exit();
        utl_log_set_callback(nullptr);
    }

    void start() { ASSERT_EQ(drevik_init(&init_), 100); }

    // loginParam with this fixture as the session's userdata.
    drevik_connect_param_s param(const fake_drevik::Camera& camera, uint32_t version) {
        drevik_connect_param_s p = loginParam(camera, version);
        p.userdata = this;
        return p;
    }

    int connect(const fake_drevik::Camera& camera, uint32_t version, mirv_session_s** session) {
        drevik_connect_param_s p = param(camera, version);
        return drevik_connect(&p, session);
    }

    // Logs in to `camera`; null on failure.
    mirv_session_s* connect(const fake_drevik::Camera& camera, uint32_t version) {
        mirv_session_s* session = nullptr;
        const int result = connect(camera, version, &session);
        EXPECT_EQ(result, 100) << "connect with version " << std::hex << version;
        return result == 100 ? session : nullptr;
    }

    // Every status reported so far, in order.
    static std::vector<StatusReport> reports() {
        std::lock_guard<std::mutex> lock(statusMutex());
        return statusList();
    }

    static std::vector<int> statusesOf(mirv_session_s* session) {
        std::vector<int> out;
        for (const auto& r : reports())
            if (r.session == session) out.push_back(r.status);
        return out;
    }

    GeneratedKeys keys_;
    drevik_init_param_s init_{};

private:
    static void onStatus(mirv_session_s* session, int status, void*) {
        std::lock_guard<std::mutex> lock(statusMutex());
        statusList().push_back({session, status});
    }
    static std::mutex& statusMutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<StatusReport>& statusList() {
        static std::vector<StatusReport> s;
        return s;
    }
};

}  // namespace drevik_test
