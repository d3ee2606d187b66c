#include "mirv_common.h"
#include "utl_log.h"

int mirv_check_msg_valid(const mirv_msg_head_s* msg, uint32_t len) {
    if (!msg || len < MIRV_MSG_HEAD_LEN) {
        UTL_LOG(UTL_LOG_ERROR, "MIRV_COM", "invalid msg %p-%u", static_cast<const void*>(msg), len);
        return 0;
    }
    if (msg->magic != MIRV_MSG_MAGIC) {
        UTL_LOG(UTL_LOG_ERROR, "MIRV_COM", "invalid msg flag %x", msg->magic);
        return 0;
    }
    // Summed in 64 bits, so no length field wraps around.
    if (static_cast<uint64_t>(msg->length) + MIRV_MSG_HEAD_LEN != len) {
        UTL_LOG(UTL_LOG_ERROR, "MIRV_COM", "invalid msg length %d, %u, %u", static_cast<int>(MIRV_MSG_HEAD_LEN),
                msg->length, len);
        return 0;
    }
    return 1;
}
