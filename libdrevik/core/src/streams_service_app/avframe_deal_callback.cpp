// Hands a received media message to the connection's media callbacks.
#include "streams_service_app/ss_node.h"

int avframe_deal_callback(tree_node* service, tree_node* conn, const uint8_t* msg, uint32_t len, uint32_t msgtype) {
    if (conn == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "get_clientinfo_byclient err\n");
        return -1;
    }
    uint64_t context = 0;
    uint64_t usrdata = 0;
    const ss_callbacks_s* callbacks = nullptr;
    if (ss_client_node_s* c = ss_client_of(conn)) {
        usrdata = c->usrdata.load();
        callbacks = &c->callbacks;
    } else if (ss_serviceconn_node_s* s = ss_serviceconn_of(conn)) {
        ss_service_node_s* owner = ss_service_of(service != nullptr ? service : conn->parent);
        if (owner == nullptr) return 0;
        context = owner->usrdata.load();
        callbacks = &owner->callbacks;
        usrdata = s->usrdata.load();
    } else {
        return 0;
    }
    if (msg == nullptr || len < 4) return 0;
    if (callbacks->onmessage_raw != nullptr) callbacks->onmessage_raw(context, conn->nodeid, usrdata, 0, msg, len, msgtype);
    if (callbacks->onmessage_ex != nullptr)
        callbacks->onmessage_ex(context, conn->nodeid, usrdata, msg[0], msg[1], msg[2], msg + 4, len - 4, msgtype);
    return 0;
}
