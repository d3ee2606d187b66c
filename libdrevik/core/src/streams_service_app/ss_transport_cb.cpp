// What the transports report: a connection opened, a message arrived, a
// connection was lost.
#include <cstring>
#include <new>

#include "streams_service/ss_wrap.h"
#include "streams_service_app/ss_node.h"

namespace {

void open_service_connection(tree_node* service_node, uint32_t conn) {
    ss_service_node_s* service = ss_service_of(service_node);
    void* mem = tree_alloc(sizeof(ss_serviceconn_node_s));
    if (mem == nullptr) return;
    auto* s = new (mem) ss_serviceconn_node_s;
    s->conn.store(conn);
    s->usrdata.store(0);
    s->role.store(0);
    s->version.store(1);
    s->logged_in.store(0);
    s->login_time.store(0);
    s->create_tick = ss_now_tick();
    s->last_heard_tick.store(s->create_tick);
    s->hb_interval.store(SS_DEFAULT_HB_INTERVAL);
    s->hb_count.store(SS_DEFAULT_HB_COUNT);
    s->ip = 0;
    s->port = 0;
    std::memset(s->peer, 0, sizeof s->peer);
    ss_cipher_slot_init(&s->cipher);
    s->close_reported.store(0);
    const uint32_t type = service->param.transport;
    if (type == SS_TRANSPORT_WS || type == SS_TRANSPORT_UDP) {
        ss_wrap_getpeeraddr(conn, type, &s->ip, &s->port);
        SSYSTEM_LOG(SSYSTEM_LOG_INFO, "Connection opened, addr: 0x%x:%d_%d\n", s->ip, s->port, static_cast<int>(type));
    }
    uint32_t id = 0;
    if (tree_add_son_owned(service_node, s, SS_NODE_SERVICECONN, &id, 0) == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
        return;
    }
    ss_wrap_bind_usrdata(conn, type, id);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "service add new node  id: %d\n", static_cast<int>(id));
}

// Data message: 9-byte header, then the body, decrypted in place where the
// rules say so. 0 to deliver; -1 dropped; -2 not decryptable.
int open_data_message(char* data, uint32_t size, packet_aes_ctx* cipher, uint32_t* body_len) {
    if (size < SS_DATA_HEAD_LEN) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "data message dropped, size = %u under its header\n", size);
        return -1;
    }
    uint32_t len = 0;
    std::memcpy(&len, data + 1, sizeof len);
    const uint32_t received = size - SS_DATA_HEAD_LEN;
    if (len > received) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "data message dropped, body length = %u over received = %u\n", len, received);
        return -1;
    }
    const uint8_t kind = static_cast<uint8_t>(data[7]);
    const uint8_t flag = static_cast<uint8_t>(data[8]);
    const uint32_t encrypted = cipher != nullptr ? ss_encrypted_length(kind, flag, received) : 0;
    if (encrypted > 0) {
        uint32_t out_len = 0;
        auto* body = reinterpret_cast<uint8_t*>(data + SS_DATA_HEAD_LEN);
        uint8_t* plain = encrypted % 16 == 0 ? packet_aes_decrypt(cipher, body, encrypted, &out_len) : nullptr;
        if (plain == nullptr) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "decrypt err size = %d\n", static_cast<int>(size - SS_MSG_PREFIX_LEN));
            return -2;
        }
        std::memcpy(body, plain, encrypted);
        ssystem_free(plain);
    }
    *body_len = len;
    return 0;
}

}  // namespace

void sservice_onopen(uint64_t service, uint32_t conn, uint64_t usrdata) {
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "onopen, pservice: %p client:%p pusrdata:%p\n", reinterpret_cast<void*>(service),
                reinterpret_cast<void*>(static_cast<uintptr_t>(conn)), reinterpret_cast<void*>(usrdata));
    if (service != 0) {
        tree_node* node = service <= UINT32_MAX ? sservice_find_node(static_cast<uint32_t>(service)) : nullptr;
        if (ss_service_of(node) != nullptr && node->errtype.load() == 0) open_service_connection(node, conn);
        tree_node_unref(node);
    } else {
        tree_node* node = usrdata <= UINT32_MAX ? sservice_find_node(static_cast<uint32_t>(usrdata)) : nullptr;
        if (ss_client_node_s* c = ss_client_of(node)) {
            // The transport may open before its create call has returned.
            uint64_t none = 0;
            c->conn.compare_exchange_strong(none, conn);
            login_request(node);
        }
        tree_node_unref(node);
    }
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "end onopen, pservice: %p client:%p pusrdata:%p\n",
                reinterpret_cast<void*>(service), reinterpret_cast<void*>(static_cast<uintptr_t>(conn)),
                reinterpret_cast<void*>(usrdata));
}

void sservice_onclose(uint64_t service, uint32_t conn, uint64_t usrdata) {
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "onclose, pservice: %p client:%p pusrdata:%p\n", reinterpret_cast<void*>(service),
                reinterpret_cast<void*>(static_cast<uintptr_t>(conn)), reinterpret_cast<void*>(usrdata));
    tree_node* node = usrdata <= UINT32_MAX ? sservice_find_node(static_cast<uint32_t>(usrdata)) : nullptr;
    if (node != nullptr) tree_node_close(node, SS_ERR_LOST);
    tree_node_unref(node);
}

void sservice_onmessage(uint64_t service, uint32_t conn, uint64_t usrdata, uint32_t /*reserved*/, char* data,
                        uint32_t size, uint32_t opcode) {
    tree_node* service_node =
        service != 0 && service <= UINT32_MAX ? sservice_find_node(static_cast<uint32_t>(service)) : nullptr;
    tree_node* node = usrdata <= UINT32_MAX ? sservice_find_node(static_cast<uint32_t>(usrdata)) : nullptr;
    ss_conn_s view{};
    if (node == nullptr || conn == 0 || data == nullptr || size < 1) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "onmessage err size = %d type = %d\n", static_cast<int>(size),
                    static_cast<int>(opcode));
    } else if (node->errtype.load() != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "onmessage err clientnode = 0x%p errtype = %d\n", static_cast<void*>(node),
                    static_cast<int>(node->errtype.load()));
    } else {
        const bool has_payload = ss_conn_of(node, &view);
        if (ss_client_node_s* c = ss_client_of(node)) c->last_heard_tick.store(ss_now_tick());
        if (ss_serviceconn_node_s* s = ss_serviceconn_of(node)) s->last_heard_tick.store(ss_now_tick());
        ss_cipher_ref cipher(has_payload ? view.cipher : nullptr);
        const uint8_t type = static_cast<uint8_t>(data[0]);
        if (type == SS_MSG_CONTROL) {
            if (size < SS_CONTROL_HEAD_LEN)
                SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "control message dropped, size = %u under its header\n", size);
            else
                cmdframe_deal(service_node, node, cipher.ctx(), reinterpret_cast<uint8_t*>(data + SS_CONTROL_HEAD_LEN),
                              size - SS_CONTROL_HEAD_LEN);
        } else if (type == SS_MSG_DATA) {
            uint32_t body_len = 0;
            const int opened = open_data_message(data, size, has_payload ? cipher.ctx() : nullptr, &body_len);
            if (opened == 0)
                avframe_deal_callback(service_node, node, reinterpret_cast<uint8_t*>(data + SS_DATA_CHANNEL_OFFSET),
                                      body_len + 4, SS_MSG_DATA);
            else if (opened == -2)
                SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "avframe_deal_decrypt err pusrdata = %u ret = %d\n",
                            static_cast<unsigned>(usrdata), -1);
        } else {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "message dropped, type = %d size = %u\n", static_cast<int>(type), size);
        }
    }
    tree_node_unref(node);
    tree_node_unref(service_node);
}
