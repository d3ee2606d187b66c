// The request template every request function is an instance of, and its
// argument shapes (log tag "DREVIK").
#include "drevik/drevik_request.h"

#include "drevik/mirv_client.h"
#include "mirv_msg.h"
#include "utl_log.h"

namespace {

const char kTag[] = "DREVIK";
enum : uint8_t { kControlStream = 16 };

// The check lines carry the exported function's name, not the shape's.
#define DREVIK_FN_LOG(fn, level, ...) utl_log((level), kTag, __FILE__, (fn), __LINE__, __VA_ARGS__)

int refuse_data(const char* fn, const void* data, bool length_ok) {
    if (data == nullptr) {
        DREVIK_FN_LOG(fn, UTL_LOG_ERROR, "data is null");
        return MIRV_RET_NULL_DATA;
    }
    if (!length_ok) {
        DREVIK_FN_LOG(fn, UTL_LOG_ERROR, "data len is 0");
        return MIRV_RET_BAD_LENGTH;
    }
    return MIRV_RET_SUCCESS;
}

}  // namespace

int _drevik_send_req_recv_rsp(mirv_session_s* session, uint8_t channel, uint32_t command, uint8_t stream,
                              uint32_t value, const uint8_t* payload, uint32_t len, uint32_t timeout_ms,
                              uint8_t* reply, uint32_t* reply_len) {
    const int check = _check_sdk_init_and_handle(session);
    if (check != MIRV_RET_SUCCESS) return check;
    mirv_msg_userdata_s* waiter = nullptr;
    if (timeout_ms > 0) {
        waiter = mirv_msg_userdata_new_session(drevik_reply_session(session), nullptr, reply, reply_len);
        if (waiter == nullptr) return MIRV_RET_NO_CONNECTION;
    }
    const bool attach = payload != nullptr && len > 0;
    mirv_msg_head_s head{};
    head.magic = MIRV_MSG_MAGIC;
    head.version = MIRV_MSG_VERSION;
    head.stream = stream;
    head.command = command;
    head.value = value;
    head.token = mirv_msg_userdata_token(waiter);
    head.length = attach ? len : 0;
    const int sent = mirv_client_send_data(session, channel, kControlStream, reinterpret_cast<const uint8_t*>(&head),
                                           attach ? payload : nullptr, MIRV_MSG_HEAD_LEN, attach ? len : 0, 0);
    if (sent != MIRV_RET_SUCCESS) {
        mirv_msg_userdata_free(waiter);
        return sent;
    }
    if (waiter == nullptr) return MIRV_RET_SUCCESS;
    const int result = mirv_msg_userdata_wait_and_free(waiter, timeout_ms);
    if (result != MIRV_RET_SUCCESS)
        UTL_LOG(UTL_LOG_ERROR, kTag, "session %p req %x recv response %d", static_cast<void*>(session), command,
                result);
    return result;
}

int drevik_request_read(const char* fn, mirv_session_s* session, uint8_t channel, uint32_t command,
                        uint32_t timeout_ms, uint8_t* buf, uint32_t* len) {
    const int refused = refuse_data(fn, buf, len != nullptr && *len != 0);
    if (refused != MIRV_RET_SUCCESS) return refused;
    return _drevik_send_req_recv_rsp(session, channel, command, 0, 0, nullptr, 0, timeout_ms, buf, len);
}

int drevik_request_write(const char* fn, mirv_session_s* session, uint8_t channel, uint32_t command,
                         uint32_t timeout_ms, const uint8_t* payload, uint32_t len) {
    const int refused = refuse_data(fn, payload, len != 0);
    if (refused != MIRV_RET_SUCCESS) return refused;
    return _drevik_send_req_recv_rsp(session, channel, command, 0, 0, payload, len, timeout_ms, nullptr, nullptr);
}

int drevik_request_value(mirv_session_s* session, uint8_t channel, uint32_t command, uint32_t value,
                         uint32_t timeout_ms) {
    return _drevik_send_req_recv_rsp(session, channel, command, 0, value, nullptr, 0, timeout_ms, nullptr, nullptr);
}
