#include "streams_service/ss_wrap.h"

#include <cstring>
#include <initializer_list>

#include "streams_service/ss_param.h"
#include "streams_service/udp/udpservice.h"
#include "streams_service/ws/ws.h"

namespace {

ss_wrap_ops_s g_ws_ops;
ss_wrap_ops_s g_udp_ops;

}  // namespace

ss_wrap_ops_s* ss_wrap_get_ops(uint32_t type) {
    switch (type) {
    case SS_TRANSPORT_WS:
    case SS_TRANSPORT_WS_CONN:
        return &g_ws_ops;
    case SS_TRANSPORT_UDP:
    case SS_TRANSPORT_UDP_CONN:
        return &g_udp_ops;
    default:
        return nullptr;
    }
}

int ss_wrap_init(void) {
    std::memset(&g_ws_ops, 0, sizeof g_ws_ops);
    std::memset(&g_udp_ops, 0, sizeof g_udp_ops);
    ws_socket_setops(&g_ws_ops);
    udp_service_setops(&g_udp_ops);
    for (ss_wrap_ops_s* ops : {&g_ws_ops, &g_udp_ops})
        if (ops->init != nullptr) ops->init();
    return 0;
}

int ss_wrap_exit(void) {
    for (ss_wrap_ops_s* ops : {&g_ws_ops, &g_udp_ops})
        if (ops->exit != nullptr) ops->exit();
    return 0;
}

#define SS_WRAP_FORWARD(entry, ...)                        \
    const ss_wrap_ops_s* ops = ss_wrap_get_ops(type);      \
    if (ops == nullptr || ops->entry == nullptr) return -1; \
    return ops->entry(__VA_ARGS__)

int ss_wrap_getpeeraddr(uint32_t conn, uint32_t type, uint32_t* ip, uint16_t* port) {
    SS_WRAP_FORWARD(getpeeraddr, conn, ip, port);
}

int ss_wrap_getchannelinfo(uint32_t conn, uint32_t type, av_channel_framecount_s* entries, uint32_t max,
                           uint32_t* count, uint8_t roll) {
    SS_WRAP_FORWARD(getchannelinfo, conn, entries, max, count, roll);
}

int ss_wrap_getbufferinfo(uint32_t conn, uint32_t type, uint32_t* streambufflen, uint32_t* waitsnddatalen,
                          uint8_t* jam) {
    SS_WRAP_FORWARD(getbufferinfo, conn, streambufflen, waitsnddatalen, jam);
}

int ss_wrap_sendframe(uint32_t conn, uint32_t type, uint8_t channel, uint8_t stream, uint8_t kind,
                      const char* const* parts, const uint32_t* lens, uint32_t opcode) {
    SS_WRAP_FORWARD(sendframe, conn, channel, stream, kind, parts, lens, opcode);
}

int ss_wrap_bind_usrdata(uint32_t conn, uint32_t type, uint64_t usrdata) {
    SS_WRAP_FORWARD(bind_usrdata, conn, usrdata);
}

int ss_wrap_set_security_ssession(uint32_t conn, uint32_t type, const uint16_t* conv) {
    SS_WRAP_FORWARD(set_security_ssession, conn, conv);
}

int ss_wrap_close(uint32_t conn, uint32_t type) { SS_WRAP_FORWARD(close, conn); }

int ss_wrap_destroy(uint32_t conn, uint32_t type) { SS_WRAP_FORWARD(destroy, conn); }

uint32_t ss_wrap_create(int mode, const void* params, const ss_wrap_callbacks_s* callbacks) {
    if (params == nullptr) return 0;
    uint32_t type = 0;
    std::memcpy(&type, params, sizeof type);
    const ss_wrap_ops_s* ops = ss_wrap_get_ops(type);
    if (ops == nullptr || ops->create == nullptr) return 0;
    return ops->create(mode, params, callbacks);
}
