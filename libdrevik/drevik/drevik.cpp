// The library-level functions of the C interface (log tag "DREVIK").
#include <atomic>
#include <cstring>

#include "drevik/drevik.h"
#include "drevik/drevik_callbacks.h"
#include "drevik/drevik_request.h"
#include "drevik/mirv_client.h"
#include "mirv_common.h"
#include "mirv_msg.h"
#include "utl_log.h"

namespace {

const char kTag[] = "DREVIK";
#define DREVIK_LOG(level, ...) UTL_LOG((level), kTag, __VA_ARGS__)

enum : uint32_t { kDefaultTimeout = 5, kDefaultInterval = 5, kDefaultCount = 3 };
enum { kNameLimit = 31, kExtendLimit = 256 };

// Set by a successful drevik_init and cleared by drevik_release; the session calls are refused
// while it is false.
std::atomic<bool> g_running{false};
// Stays set after a release, so the waiters are prepared once in the life of the process.
std::atomic<bool> g_waiters_ready{false};

void forward_status(mirv_session_s* session, int status, void* userdata) {
    // The callback is loaded once, so the test and the call use the same pointer. With none
    // registered the status is dropped.
    if (drevik_connect_status_callback cb = drevik_callbacks().connect_status.load()) cb(session, status, userdata);
}

// A user name or password of the connect record: 1 to 31 characters.
int check_account_text(const char (&text)[32], const char* what, size_t* len) {
    *len = strnlen(text, sizeof text);
    if (*len == 0) {
        DREVIK_LOG(UTL_LOG_ERROR, "%s is null", what);
        return MIRV_RET_INVALID_PARAM;
    }
    // strnlen stops at 32, so a field without a terminator yields 32 and is refused here.
    if (*len > kNameLimit) {
        DREVIK_LOG(UTL_LOG_ERROR, "%s is too long, limit 31 bytes", what);
        return MIRV_RET_BAD_LENGTH;
    }
    return MIRV_RET_SUCCESS;
}

}  // namespace

// The common gate of the session calls. The running state is tested first, so a null session
// before drevik_init reports MIRV_RET_NOT_RUNNING. A session is only compared with null, not
// looked up.
int _check_sdk_init_and_handle(mirv_session_s* session) {
    if (!g_running.load()) {
        DREVIK_LOG(UTL_LOG_ERROR, "sdk is not running");
        return MIRV_RET_NOT_RUNNING;
    }
    if (session == nullptr) {
        DREVIK_LOG(UTL_LOG_ERROR, "session is null");
        return MIRV_RET_NO_SESSION;
    }
    return MIRV_RET_SUCCESS;
}

// Starts the client once the parameters pass. A refusal for the role or for a second start has
// already replaced the log callback, but leaves the other callbacks alone.
int drevik_init(const drevik_init_param_s* param) {
    if (param == nullptr) {
        DREVIK_LOG(UTL_LOG_ERROR, "param is null");
        return MIRV_RET_INVALID_PARAM;
    }
    // The log sink first, so that the refusals below already reach it; the
    // service's lines reach the same callback (the other callbacks are in
    // drevik_callbacks).
    utl_log_set_callback(param->log_cb);
    if (g_running.load()) {
        DREVIK_LOG(UTL_LOG_ERROR, "sdk is running already");
        return MIRV_RET_ALREADY_RUNNING;
    }
    // Roles 1 to 6 are accepted.
    if (param->role == 0 || param->role > 6) {
        DREVIK_LOG(UTL_LOG_ERROR, "invalid role %d", static_cast<int>(param->role));
        return MIRV_RET_INVALID_PARAM;
    }
    // Kept before the client starts, because a status or data may be reported as soon as it runs.
    drevik_callbacks_keep(*param);
    // exchange returns the previous value, so of two callers arriving together just one does the
    // set-up.
    if (!g_waiters_ready.exchange(true)) mirv_msg_userdata_init(static_cast<int>(param->conn_max_num));
    const int started = mirv_client_start(param->role, static_cast<int>(param->conn_max_num), param->max_mem_size,
                                          forward_status, _func_recv_data_callback);
    // Set after success only, so a failed start can be tried again.
    if (started == MIRV_RET_SUCCESS) g_running.store(true);
    return started;
}

int drevik_release(void) {
    // Releasing when nothing runs counts as success, which makes a repeated call harmless.
    if (!g_running.load()) return 0;
    const int stopped = mirv_client_stop();
    // Cleared whatever the stop returned, and only after it, so session calls pass the gate until
    // the client has stopped.
    g_running.store(false);
    return stopped;
}

// Checks the record, fills in defaults and passes copies of the texts to the client. The defaults
// are written into the caller's record, so it shows the values used afterwards.
int drevik_connect(drevik_connect_param_s* param, mirv_session_s** session) {
    if (param == nullptr) {
        DREVIK_LOG(UTL_LOG_ERROR, "param is null");
        return MIRV_RET_INVALID_PARAM;
    }
    if (session == nullptr) {
        DREVIK_LOG(UTL_LOG_ERROR, "session is null");
        return MIRV_RET_INVALID_PARAM;
    }
    // Only the low 16 bits are limited: 0x00050002 passes, 0x00000003 does not.
    if ((param->version & 0xFFFF) > 2) {
        DREVIK_LOG(UTL_LOG_ERROR, "version %x is invalid", param->version);
        return MIRV_RET_INVALID_PARAM;
    }
    size_t user_len = 0;
    const int user_refused = check_account_text(param->username, "username", &user_len);
    if (user_refused != MIRV_RET_SUCCESS) return user_refused;
    size_t pass_len = 0;
    const int pass_refused = check_account_text(param->password, "password", &pass_len);
    if (pass_refused != MIRV_RET_SUCCESS) return pass_refused;
    // Exactly 256 bytes are still accepted.
    if (param->extend_data_len > kExtendLimit) {
        DREVIK_LOG(UTL_LOG_ERROR, "extend data is too long, limit 256 bytes");
        return MIRV_RET_BAD_LENGTH;
    }
    // Zero stands for "not set" in this field and the two after it; each gets its default with a
    // warning instead of a refusal.
    if (param->timeout == 0) {
        DREVIK_LOG(UTL_LOG_WARN, "invalid timeout %d, use default %d second", 0, static_cast<int>(kDefaultTimeout));
        param->timeout = kDefaultTimeout;
    }
    if (param->heartbeat_interval == 0) {
        DREVIK_LOG(UTL_LOG_WARN, "invalid heartbeat interval %u, use default %d second", 0u,
                   static_cast<int>(kDefaultInterval));
        param->heartbeat_interval = kDefaultInterval;
    }
    if (param->heartbeat_timeout_count == 0) {
        DREVIK_LOG(UTL_LOG_WARN, "invalid heartbeat timeout %u, use default %d", 0u, static_cast<int>(kDefaultCount));
        param->heartbeat_timeout_count = kDefaultCount;
    }
    // A port of 0 is replaced without a log line.
    if (param->port == 0) param->port = mirv_get_camera_port();
    // One byte longer than the field, so an address that fills it completely still ends in a zero.
    char ip[sizeof param->ip + 1] = {0};
    std::memcpy(ip, param->ip, sizeof param->ip);
    char user[sizeof param->username + 1] = {0};
    std::memcpy(user, param->username, user_len);
    char password[sizeof param->password + 1] = {0};
    // The length is at most 31 after the check above, so the rest of the zeroed copy terminates
    // the text.
    std::memcpy(password, param->password, pass_len);
    const int result = mirv_client_connect(param->version, ip, static_cast<uint16_t>(param->port), user, password,
                                           param->heartbeat_interval, param->heartbeat_timeout_count,
                                           param->extend_data, param->extend_data_len, param->timeout, param->userdata,
                                           session);
    // Clears the local copy on success and failure alike; the password in the caller's record is
    // left to the caller.
    explicit_bzero(password, sizeof password);
    return result;
}

void drevik_disconnect(mirv_session_s* session) {
    // There is no result to return, so a refusal shows only in the log.
    if (_check_sdk_init_and_handle(session) != MIRV_RET_SUCCESS) return;
    mirv_client_disconnect(session);
}

int drevik_set_heartbeat_param(mirv_session_s* session, uint32_t interval, uint32_t count) {
    const int check = _check_sdk_init_and_handle(session);
    if (check != MIRV_RET_SUCCESS) return check;
    // Zero is refused here, whereas drevik_connect replaces it with a default.
    if (interval == 0) {
        DREVIK_LOG(UTL_LOG_ERROR, "invalid interval %u", interval);
        return MIRV_RET_INVALID_PARAM;
    }
    if (count == 0) {
        DREVIK_LOG(UTL_LOG_ERROR, "invalid timeout %u", count);
        return MIRV_RET_INVALID_PARAM;
    }
    return mirv_client_set_heartbeat_param(session, interval, count);
}

// The client's version goes into the upper half and 2 into the lower: a client version of 3 gives
// 0x00030002. The lower half matches the highest value drevik_connect accepts there.
uint32_t drevik_get_version(void) { return (mirv_client_get_version() << 16) | 2u; }

