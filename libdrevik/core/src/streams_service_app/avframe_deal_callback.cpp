// Hands a received media message to the connection's media callbacks.
#include "streams_service_app/ss_node.h"

int avframe_deal_callback(tree_node* /*service*/, tree_node* conn, const uint8_t* msg, uint32_t len,
                          uint32_t msgtype) {
    if (conn == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "get_clientinfo_byclient err\n");
        return -1;
    }
    ss_conn_s view{};
    if (!ss_conn_of(conn, &view) || msg == nullptr || len < 4) return 0;
    const ss_callbacks_s* cb = view.callbacks;
    if (cb->onmessage_raw != nullptr) cb->onmessage_raw(view.service_usrdata, conn->nodeid, view.usrdata, 0, msg, len, msgtype);
    if (cb->onmessage_ex != nullptr)
        cb->onmessage_ex(view.service_usrdata, conn->nodeid, view.usrdata, msg[0], msg[1], msg[2], msg + 4, len - 4,
                         msgtype);
    return 0;
}
