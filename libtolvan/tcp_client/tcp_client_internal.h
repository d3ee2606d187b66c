#pragma once
// Shared state of the TCP client and the functions its threads use; tests
// and fuzz targets drive the frame reader and the login logic through it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "tcp_client.h"
#include "tolv_rua.h"

namespace tolvan {

struct tcp_client_s {
    std::atomic<bool> started{false};
    tolv_rua_list_s idle{TOLV_LIST_IDLE};
    tolv_rua_list_s active{TOLV_LIST_ACTIVE};
    std::mutex settings_mutex;
    int auto_reconnect = 0;
    int interval_s = 30;
    int port = 8600;
    char name[32] = {};
    tcp_client_hooks hooks{};
    // Main threads still running (they are detached; stop waits for them).
    std::mutex threads_mutex;
    std::condition_variable threads_cv;
    int threads = 0;
};

tcp_client_s& tcp_client();

void _tcp_report_state(tolv_rua_s* rua, int state);
void* _tcp_recv_thread(void* arg);
void* _tcp_send_thread(void* arg);
void _tcp_recycle_rua(tolv_rua_s* rua);
void _tcp_close_socket(tolv_rua_s* rua);
// Empties the send ring and takes the semaphore down to 0.
void _tcp_empty_send_ring(tolv_rua_s* rua);

// Connect and log in; 0 when logged in, -1 after reporting the failure.
int _tcp_connect(tolv_rua_s* rua);

// Clocks of one logged-in connection's receive loop.
struct tolv_recv_clock {
    int64_t keepalive_ms;
    int64_t media_ms;
};
constexpr int TOLV_KEEPALIVE_TIMEOUT_MS = 10000;
// What _tcp_recv_frame gives while the connection goes on.
constexpr int TOLV_RECV_GO_ON = TOLVAN_STATE_CONNECTED;
// Reads and handles one frame: TOLV_RECV_GO_ON to keep reading, else the
// state (closed, closed by the camera, lost) that ends the loop.
int _tcp_recv_frame(tolv_rua_s* rua, tolv_recv_clock& clock);

// ---- login logic, without I/O ----

struct tolv_auth_info_s {
    bool present = false;
    uint8_t type = 1;
    char challenge1[33] = {};
    char challenge2[29] = {};
};

enum tolv_auth_header_kind { TOLV_AUTH_HEADER_OK, TOLV_AUTH_HEADER_ABSENT, TOLV_AUTH_HEADER_INVALID };
// Classifies the first bytes a camera sends (n bytes received of 16).
tolv_auth_header_kind tolv_auth_classify_header(const uint8_t* buf, int n);
// Reads the 64-byte authentication information; texts are read within their fields.
void tolv_auth_parse_info(const uint8_t info[64], tolv_auth_info_s* out);

enum tolv_login_build_result {
    TOLV_LOGIN_BUILT,
    TOLV_LOGIN_BAD_TYPE,          // authentication type above 2
    TOLV_LOGIN_BAD_PROOF,         // the camera's challenge is not the digest of our port
    TOLV_LOGIN_FALLBACK_REFUSED,  // camera offered the challenge login before, now less
};
// Builds the 64-byte login body for the camera's authentication information.
tolv_login_build_result tolv_login_build_body(const tolv_auth_info_s& auth, const char* user, const char* pwd,
                                              int local_port, bool challenge_seen_before, uint8_t body[64]);

// Per camera address: whether it ever offered the challenge login.
void tolv_challenge_remember(const char* ip);
bool tolv_challenge_seen(const char* ip);

// Login result value -> state and text; 0 -> state 1.
int tolv_login_result_state(uint16_t value, const char** text);

}  // namespace tolvan
