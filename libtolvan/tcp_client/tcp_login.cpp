// Connect and log in on a connection's main thread.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "common/utl_log.h"
#include "common/utl_wipe.h"
#include "tcp_client_internal.h"
#include "tolv_conn_head.h"
#include "utl_encrypt/utl_encrypt.h"
#include "utl_socket/utl_socket.h"

namespace tolvan {

namespace {

const char* const TAG = "TC";

std::mutex g_challengeMutex;
std::set<std::string> g_challengeCameras;

const char* const kInvalidResponse = "connect succeeded, but recv invalid response";
const char* const kAuthFailed = "authentication failed";

}  // namespace

void tolv_challenge_remember(const char* ip) {
    std::lock_guard<std::mutex> lock(g_challengeMutex);
    g_challengeCameras.insert(ip);
}

bool tolv_challenge_seen(const char* ip) {
    std::lock_guard<std::mutex> lock(g_challengeMutex);
    return g_challengeCameras.count(ip) != 0;
}

tolv_auth_header_kind tolv_auth_classify_header(const uint8_t* buf, int n) {
    if (n < TOLV_CONN_HEAD_SIZE) return TOLV_AUTH_HEADER_ABSENT;
    tolv_conn_head_s h;
    std::memcpy(&h, buf, sizeof(h));
    if (h.magic == TOLV_CONN_MAGIC && tolv_type_word(h) == TOLV_WORD_AUTH_INFO) return TOLV_AUTH_HEADER_OK;
    return TOLV_AUTH_HEADER_INVALID;
}

void tolv_auth_parse_info(const uint8_t info[64], tolv_auth_info_s* out) {
    out->present = true;
    out->type = info[0];
    // The camera's texts may fill their fields without a terminator.
    std::memcpy(out->challenge1, info + 4, 32);
    out->challenge1[32] = '\0';
    std::memcpy(out->challenge2, info + 36, 28);
    out->challenge2[28] = '\0';
}

tolv_login_build_result tolv_login_build_body(const tolv_auth_info_s& auth, const char* user, const char* pwd,
                                              int local_port, bool challenge_seen_before, uint8_t body[64]) {
    std::memset(body, 0, 64);
    uint8_t type = auth.present ? auth.type : 1;
    if (type == 0) type = 1;
    if (type > 2) return TOLV_LOGIN_BAD_TYPE;
    if (type == 1 && challenge_seen_before) return TOLV_LOGIN_FALLBACK_REFUSED;
    body[0] = type;
    size_t ulen = user ? std::strlen(user) : 0;
    std::memcpy(body + 4, user ? user : "", ulen > 32 ? 32 : ulen);
    char digest[16] = {};
    if (type == 1) {
        utl_encrypt_pwd(pwd, nullptr, 1, digest, sizeof(digest));
    } else {
        char portText[16];
        std::snprintf(portText, sizeof(portText), "%08d", local_port);
        char proof[16] = {};
        utl_encrypt_pwd(portText, nullptr, 1, proof, sizeof(proof));
        if (std::strcmp(proof, auth.challenge2) != 0) return TOLV_LOGIN_BAD_PROOF;
        char key[16] = {};
        utl_encrypt_pwd(auth.challenge1, auth.challenge2, 2, key, sizeof(key));
        std::memcpy(body + 52, key, 8);
        utl_encrypt_pwd(pwd, key, 2, digest, sizeof(digest));
        wipe(key, sizeof(key));
    }
    std::memcpy(body + 36, digest, 8);
    wipe(digest, sizeof(digest));
    return TOLV_LOGIN_BUILT;
}

int tolv_login_result_state(uint16_t value, const char** text) {
    struct Row {
        uint16_t value;
        int state;
        const char* text;
    };
    static const Row rows[] = {
        {0x0000, TOLVAN_STATE_CONNECTED, ""},
        {0xE002, TOLVAN_STATE_AUTH_FAILED, "authentication failed"},
        {0xE003, TOLVAN_STATE_MAX_CONNECTIONS, "maximum connections exceeded"},
        {0xE004, TOLVAN_STATE_NO_CHANNEL, "no channel service"},
        {0xE008, TOLVAN_STATE_RESOURCES, "out of memory"},
        {0xE009, TOLVAN_STATE_UPGRADING, "device is upgrading"},
    };
    for (const Row& r : rows) {
        if (r.value == value) {
            *text = r.text;
            return r.state;
        }
    }
    *text = "Other errors";
    return TOLVAN_STATE_CONNECT_FAILED;
}

namespace {

int failAttempt(tolv_rua_s* rua, int state, const char* text) {
    TLOGE(TAG, RUA_FMT "connect failed: %s", RUA_ARGS(rua), text);
    _tcp_close_socket(rua);
    if (!rua->destroy) _tcp_report_state(rua, state);
    return -1;
}

// The steps of one attempt; each fails the attempt itself (reported,
// socket closed) and gives -1, or gives 0.

// A non-blocking socket connected to the camera.
int connectSocket(tolv_rua_s* rua) {
    int sock = utl_socket_create(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) return failAttempt(rua, TOLVAN_STATE_RESOURCES, "create socket failed");
    {
        std::lock_guard<std::mutex> lock(rua->sock_mutex);
        rua->sock = sock;
    }
    utl_socket_set_block(sock, 1);
    if (utl_socket_connect(sock, rua->ip, rua->port, rua->connect_timeout_ms) != 0)
        return failAttempt(rua, TOLVAN_STATE_CONNECT_FAILED, "connect timeout");
    return 0;
}

// The authentication information the camera sends first, if any.
int readAuthInfo(tolv_rua_s* rua, tolv_auth_info_s* auth) {
    const int sock = rua->sock;
    uint8_t head[16];
    int n = utl_socket_recv_timeout(sock, head, 16, 1000);
    switch (tolv_auth_classify_header(head, n)) {
    case TOLV_AUTH_HEADER_OK: {
        uint8_t info[64];
        if (utl_socket_recv_timeout(sock, info, 64, 1000) != 64) {
            TLOGE(TAG, RUA_FMT "recv auth info failed", RUA_ARGS(rua));
            return failAttempt(rua, TOLVAN_STATE_CONNECT_FAILED, kInvalidResponse);
        }
        tolv_auth_parse_info(info, auth);
        // The challenges are not logged: the second is a digest, and both give the challenge key.
        TLOGI(TAG, RUA_FMT "recv auth %d", RUA_ARGS(rua), auth->type);
        break;
    }
    case TOLV_AUTH_HEADER_INVALID: {
        tolv_conn_head_s h;
        std::memcpy(&h, head, sizeof(h));
        TLOGE(TAG, RUA_FMT "recv invalid response %x %x", RUA_ARGS(rua), h.magic, tolv_type_word(h));
        return failAttempt(rua, TOLVAN_STATE_CONNECT_FAILED, kInvalidResponse);
    }
    case TOLV_AUTH_HEADER_ABSENT:
        TLOGE(TAG, RUA_FMT "recv no auth info header", RUA_ARGS(rua));
        break;
    }
    if (auth->present && auth->type == 2) tolv_challenge_remember(rua->ip);
    return 0;
}

// The 64-byte login body into the front of the login buffer.
int buildLoginBody(tolv_rua_s* rua, const tolv_auth_info_s& auth) {
    std::string user, pwd;
    {
        std::lock_guard<std::mutex> lock(tcp_client().active.mutex);
        user = rua->user;
        pwd = rua->pwd;
    }
    uint8_t body[64];
    tolv_login_build_result built = tolv_login_build_body(auth, user.c_str(), pwd.c_str(),
                                                          utl_socket_get_local_port(rua->sock),
                                                          tolv_challenge_seen(rua->ip), body);
    wipe(pwd);
    switch (built) {
    case TOLV_LOGIN_BUILT:
        break;
    case TOLV_LOGIN_BAD_TYPE:
        TLOGE(TAG, RUA_FMT "invalid sauth %d (%d)", RUA_ARGS(rua), auth.type, 2);
        return failAttempt(rua, TOLVAN_STATE_AUTH_FAILED, kAuthFailed);
    case TOLV_LOGIN_BAD_PROOF:
        TLOGE(TAG, RUA_FMT "invalid auth proof", RUA_ARGS(rua));
        return failAttempt(rua, TOLVAN_STATE_AUTH_FAILED, kAuthFailed);
    case TOLV_LOGIN_FALLBACK_REFUSED:
        TLOGE(TAG, RUA_FMT "camera offered challenge login before; plain digest login refused", RUA_ARGS(rua));
        return failAttempt(rua, TOLVAN_STATE_AUTH_FAILED, kAuthFailed);
    }
    TLOGI(TAG, RUA_FMT "auth %d", RUA_ARGS(rua), body[0]);
    std::memcpy(rua->login_buf.data(), body, 64);
    wipe(body, sizeof(body));
    return 0;
}

// Sends the login and reads the camera's answer: 0 once logged in.
int sendLoginAndReadResult(tolv_rua_s* rua) {
    const int sock = rua->sock;
    utl_socket_set_send_buf_size(sock, rua->send_buf_size);
    utl_socket_set_recv_buf_size(sock, rua->recv_buf_size);

    tolv_conn_head_s login = tolv_conn_head(TOLV_CONN_LOGIN, static_cast<uint16_t>(rua->channel),
                                            static_cast<uint32_t>(rua->login_buf.size()));
    utl_socket_send_timeout(sock, &login, 16, 1000);
    utl_socket_send_timeout(sock, rua->login_buf.data(), static_cast<int>(rua->login_buf.size()), 1000);
    // The digest has been sent; it is not kept.
    wipe(rua->login_buf.data() + 36, 28);

    tolv_conn_head_s reply;
    if (utl_socket_recv_timeout(sock, &reply, 16, 3000) != 16)
        return failAttempt(rua, TOLVAN_STATE_CONNECT_FAILED, "connect succeeded, but recv no response");
    if (reply.magic != TOLV_CONN_MAGIC || tolv_type_word(reply) != TOLV_WORD_LOGIN)
        return failAttempt(rua, TOLVAN_STATE_CONNECT_FAILED, kInvalidResponse);

    const char* text = "";
    int state = tolv_login_result_state(reply.value, &text);
    if (state == TOLVAN_STATE_CONNECTED) {
        rua->state = TOLVAN_STATE_CONNECTED;
        return 0;
    }
    if (state == TOLVAN_STATE_CONNECT_FAILED)
        TLOGE(TAG, RUA_FMT "recv unknown connect result 0x%x", RUA_ARGS(rua), reply.value);
    return failAttempt(rua, state, text);
}

}  // namespace

int _tcp_connect(tolv_rua_s* rua) {
    TLOGI(TAG, "rua %p ready to connect", static_cast<void*>(rua));
    rua->state = TOLVAN_STATE_CONNECTING;
    _tcp_close_socket(rua);
    if (connectSocket(rua) != 0) return -1;
    tolv_auth_info_s auth;
    if (readAuthInfo(rua, &auth) != 0) return -1;
    if (buildLoginBody(rua, auth) != 0) return -1;
    return sendLoginAndReadResult(rua);
}

}  // namespace tolvan
