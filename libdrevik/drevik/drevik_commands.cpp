// The configuration, maintenance, PTZ, factory-test and upgrade requests: the
// table rows of drevik_commands.def, and the few whose command an argument
// selects.
#include <cstring>

#include "drevik/drevik.h"
#include "drevik/drevik_commands.h"
#include "drevik/drevik_request.h"
#include "utl_log.h"

#define DREVIK_READ(name, command, wait)                                                      \
    int name(mirv_session_s* session, uint8_t channel, uint8_t* buf, uint32_t* len) {         \
        return drevik_request_read(#name, session, channel, (command), (wait), buf, len);     \
    }
#define DREVIK_WRITE(name, command, wait)                                                     \
    int name(mirv_session_s* session, uint8_t channel, const uint8_t* payload, uint32_t len) { \
        return drevik_request_write(#name, session, channel, (command), (wait), payload, len); \
    }
#define DREVIK_PLAIN(name, command, wait) \
    int name(mirv_session_s* session, uint8_t channel) { return drevik_request_plain(session, channel, (command), (wait)); }

#include "drevik/drevik_commands.def"

#undef DREVIK_READ
#undef DREVIK_WRITE
#undef DREVIK_PLAIN

int drevik_reset(mirv_session_s* session, uint8_t channel, int mode) {
    return drevik_request_plain(session, channel, mode == 0 ? DREVIK_CMD_RESET_KEEP : DREVIK_CMD_RESET_FULL,
                                DREVIK_WAIT);
}

int drevik_ptz_control(mirv_session_s* session, uint8_t channel, uint32_t code, uint32_t param) {
    return drevik_request_value(session, channel, DREVIK_CMD_PTZ_BASE + code, param, DREVIK_WAIT);
}

int drevik_set_factory_test_mode(mirv_session_s* session, uint8_t channel, uint32_t mode) {
    return drevik_request_value(session, channel, DREVIK_CMD_FACTORY_TEST_MODE, mode, DREVIK_WAIT);
}

int drevik_factory_test_lamp(mirv_session_s* session, uint8_t channel, int on) {
    return drevik_request_plain(session, channel, on == 0 ? DREVIK_CMD_FACTORY_LAMP_OFF : DREVIK_CMD_FACTORY_LAMP_ON,
                                DREVIK_WAIT);
}

int drevik_factory_test_mic(mirv_session_s* session, uint8_t channel, int on) {
    // Non-zero selects the lower operation.
    return drevik_request_plain(session, channel, on != 0 ? DREVIK_CMD_FACTORY_MIC_ON : DREVIK_CMD_FACTORY_MIC_OFF,
                                DREVIK_WAIT);
}

int drevik_factory_test_ircut(mirv_session_s* session, uint8_t channel, int on) {
    return drevik_request_plain(session, channel,
                                on == 0 ? DREVIK_CMD_FACTORY_IRCUT_OFF : DREVIK_CMD_FACTORY_IRCUT_ON, DREVIK_WAIT);
}

int drevik_ota_get_program_progress(mirv_session_s* session, uint8_t channel, uint32_t* progress) {
    if (progress == nullptr) {
        UTL_LOG(UTL_LOG_ERROR, "DREVIK", "param is null");
        return MIRV_RET_INVALID_PARAM;
    }
    *progress = 0;
    uint8_t reply[8];
    uint32_t reply_len = sizeof reply;
    const int result = _drevik_send_req_recv_rsp(session, channel, DREVIK_CMD_OTA_PROGRESS, 0, 0, nullptr, 0,
                                                 DREVIK_WAIT, reply, &reply_len);
    if (result == MIRV_RET_SUCCESS) std::memcpy(progress, reply, sizeof *progress);  // little-endian u32
    return result;
}

int DREVIK_FactoryTestWifiSpeed(mirv_session_s*, uint8_t) { return MIRV_RET_NOT_SUPPORTED; }
