// Opening, closing and describing connections and services.
#include <cstring>
#include <new>

#include "streams_service/ss_wrap.h"
#include "streams_service_app/ss_node.h"

namespace {

ss_wrap_callbacks_s transport_callbacks() {
    ss_wrap_callbacks_s cbs{};
    cbs.onopen = sservice_onopen;
    cbs.onclose = sservice_onclose;
    cbs.onmessage = sservice_onmessage;
    return cbs;
}

ss_client_node_s* new_client(const ss_param_s* param, const ss_callbacks_s* callbacks) {
    void* mem = tree_alloc(sizeof(ss_client_node_s));
    if (mem == nullptr) return nullptr;
    auto* c = new (mem) ss_client_node_s;
    c->conn.store(0);
    c->usrdata.store(param->usrdata);
    c->callbacks = *callbacks;
    c->param = *param;
    c->hb_interval.store(ss_or_default(param->heartbeat_timeinterval, SS_DEFAULT_HB_INTERVAL));
    c->hb_count.store(ss_or_default(param->heartbeat_timeoutcounts, SS_DEFAULT_HB_COUNT));
    c->prelogin_done.store(0);
    c->logged_in.store(0);
    c->sessionid.store(0);
    c->login_time.store(0);
    c->create_time = ss_now_seconds();
    c->create_tick = ss_now_tick();
    c->last_heard_tick.store(c->create_tick);
    c->last_handshake_tick.store(c->create_tick);
    ss_cipher_slot_init(&c->cipher);
    c->close_reported.store(0);
    return c;
}

ss_service_node_s* new_service(const ss_service_param_s* param, const ss_callbacks_s* callbacks) {
    void* mem = tree_alloc(sizeof(ss_service_node_s));
    if (mem == nullptr) return nullptr;
    auto* s = new (mem) ss_service_node_s;
    s->conn.store(0);
    s->usrdata.store(param->usrdata);
    s->create_time = ss_now_seconds();
    s->callbacks = *callbacks;
    s->param = *param;
    return s;
}

// mode 0: a client connection from ss_param_s; 1: a service.
uint32_t sservice_realcreate(int mode, const void* param, const ss_callbacks_s* callbacks) {
    tree_node* root = sservice_root();
    if (root == nullptr) return 0;
    void* payload = mode == SS_WRAP_CONNECT
                        ? static_cast<void*>(new_client(static_cast<const ss_param_s*>(param), callbacks))
                        : static_cast<void*>(new_service(static_cast<const ss_service_param_s*>(param), callbacks));
    if (payload == nullptr) return 0;
    uint32_t id = 0;
    tree_node* node = tree_add_son_owned(root, payload, mode == SS_WRAP_CONNECT ? SS_NODE_CLIENT : SS_NODE_SERVICE,
                                         &id, 0);
    if (node == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
        return 0;
    }
    tree_node_ref(node);
    const ss_wrap_callbacks_s cbs = transport_callbacks();
    uint32_t conn = 0;
    if (mode == SS_WRAP_CONNECT) {
        ss_param_s copy = *static_cast<const ss_param_s*>(param);
        copy.usrdata = id;
        conn = ss_wrap_create(mode, &copy, &cbs);
        explicit_bzero(copy.password, sizeof copy.password);
        // onopen may have stored the same id already.
        if (conn != 0) ss_client_of(node)->conn.store(conn);
    } else {
        ss_service_param_s copy = *static_cast<const ss_service_param_s*>(param);
        copy.usrdata = id;
        conn = ss_wrap_create(mode, &copy, &cbs);
        if (conn != 0) ss_service_of(node)->conn.store(conn);
    }
    tree_node_unref(node);
    if (conn == 0) {
        // Never opened, so nothing is reported: the caller learns it from the 0.
        if (ss_client_node_s* c = ss_client_of(node)) c->close_reported.store(1);
        tree_node_close(node, SS_ERR_LOCAL_CLOSE);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ss_wrap_create err\n");
        return 0;
    }
    return id;
}

struct UsrdataKey {
    uint64_t usrdata;
};

int match_usrdata(tree_node* node, void* arg) {
    const uint64_t want = static_cast<UsrdataKey*>(arg)->usrdata;
    if (ss_service_node_s* s = ss_service_of(node)) return s->usrdata.load() == want;
    if (ss_client_node_s* c = ss_client_of(node)) return c->usrdata.load() == want;
    if (ss_serviceconn_node_s* s = ss_serviceconn_of(node)) return s->usrdata.load() == want;
    return 0;
}

// By id (-1 when absent) or by user data (-2 when absent).
tree_node* find_by_key(uint64_t key, int byusrdata, int* err) {
    tree_node* root = sservice_root();
    if (root == nullptr) {
        *err = -1;
        return nullptr;
    }
    tree_node* node = nullptr;
    if (byusrdata == 1) {
        UsrdataKey k{key};
        node = tree_find(root, match_usrdata, &k);
        *err = -2;
    } else {
        node = key <= UINT32_MAX ? tree_find_node_byid(root, static_cast<uint32_t>(key)) : nullptr;
        *err = -1;
    }
    return node;
}

void fill_clientinfo(tree_node* node, ss_clientinfo_s* info) {
    std::memset(info, 0, sizeof *info);
    ss_conn_s conn{};
    if (!ss_conn_of(node, &conn)) return;
    info->roletype = conn.role;
    if (ss_client_node_s* c = ss_client_of(node)) {
        info->servertype = c->param.transport;
        info->logintimestamp = c->login_time.load();
        info->ip = c->param.ip;
        info->port = c->param.port;
        std::memcpy(info->deviceid, c->param.deviceid, sizeof c->param.deviceid);
        info->deviceid[sizeof info->deviceid - 1] = 0;
    } else if (ss_serviceconn_node_s* s = ss_serviceconn_of(node)) {
        info->servertype = (conn.transport + 10) & 0xFF;
        info->logintimestamp = s->login_time.load();
        info->ip = s->ip;
        info->port = s->port;
        std::memcpy(info->deviceid, s->peer, sizeof info->deviceid);
        info->deviceid[sizeof info->deviceid - 1] = 0;
    }
    ss_wrap_getbufferinfo(conn.conn, conn.transport, &info->streambufflen, &info->waitsnddatalen,
                          &info->trafficjamflag);
    av_channel_framecount_s entries[SS_INFO_CHANNELS];
    uint32_t count = 0;
    if (ss_wrap_getchannelinfo(conn.conn, conn.transport, entries, SS_INFO_CHANNELS, &count, 0) != 0) count = 0;
    if (count > SS_INFO_CHANNELS) count = SS_INFO_CHANNELS;
    info->channelcounts = count;
    for (uint32_t i = 0; i < count; ++i) {
        info->channels[i].channel = entries[i].channel;
        info->channels[i].streamtype = entries[i].streamtype;
        info->channels[i].inallvideoframecounts = entries[i].inallvideoframecounts;
        info->channels[i].lostallvideoframecounts = entries[i].lostallvideoframecounts;
        info->channels[i].invideoframecounts = entries[i].invideoframecounts;
        info->channels[i].lostvideoframecounts = entries[i].lostvideoframecounts;
    }
}

struct ServiceWalk {
    tree_node* service;
    ss_serviceinfo_s* info;
};

int collect_connection(tree_node* node, void* arg) {
    auto* walk = static_cast<ServiceWalk*>(arg);
    if (node->parent != walk->service || ss_serviceconn_of(node) == nullptr) return 0;
    if (walk->info->connectcounts < SS_INFO_CONNECTIONS)
        fill_clientinfo(node, &walk->info->clients[walk->info->connectcounts++]);
    return 0;
}

}  // namespace

uint32_t sservice_connect(const ss_param_s* param, const ss_callbacks_s* callbacks) {
    if (param == nullptr || callbacks == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "param null\n");
        return 0;
    }
    if (param->version >= 3) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "param err\n");
        return 0;
    }
    return sservice_realcreate(SS_WRAP_CONNECT, param, callbacks);
}

uint32_t sservice_create(const ss_service_param_s* param, const ss_callbacks_s* callbacks) {
    if (param == nullptr || callbacks == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "param null\n");
        return 0;
    }
    return sservice_realcreate(SS_WRAP_LISTEN, param, callbacks);
}

int sservice_destroy(uint32_t nodeid) {
    tree_node* node = sservice_find_node(nodeid);
    if (node == nullptr) return -1;
    tree_node_close(node, SS_ERR_LOCAL_CLOSE);
    tree_node_unref(node);
    return 0;
}

int sservice_bind_usrdata(uint32_t nodeid, uint64_t usrdata) {
    tree_node* node = sservice_find_node(nodeid);
    if (node == nullptr) return -1;
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "sservice_bind_usrdata client = %d pusrdata = 0x%x\n", static_cast<int>(nodeid),
                static_cast<unsigned>(usrdata));
    if (ss_service_node_s* s = ss_service_of(node)) s->usrdata.store(usrdata);
    if (ss_client_node_s* c = ss_client_of(node)) c->usrdata.store(usrdata);
    if (ss_serviceconn_node_s* s = ss_serviceconn_of(node)) {
        SSYSTEM_LOG(SSYSTEM_LOG_INFO, "sservice_bind_usrdata clientid = %d pusrdata = 0x%x\n",
                    static_cast<int>(nodeid), static_cast<unsigned>(usrdata));
        s->usrdata.store(usrdata);
    }
    tree_node_unref(node);
    return 0;
}

int sservice_getclientinfo(uint64_t key, int byusrdata, ss_clientinfo_s* info) {
    if (info == nullptr) return -1;
    int err = 0;
    tree_node* node = find_by_key(key, byusrdata, &err);
    if (node == nullptr) return err;
    int result = 0;
    if (node->type == SS_NODE_CLIENT || node->type == SS_NODE_SERVICECONN)
        fill_clientinfo(node, info);
    else
        result = -3;
    tree_node_unref(node);
    return result;
}

int sservice_getserviceinfo(uint64_t key, int byusrdata, ss_serviceinfo_s* info) {
    if (info == nullptr) return -1;
    int err = 0;
    tree_node* node = find_by_key(key, byusrdata, &err);
    if (node == nullptr) return err;
    ss_service_node_s* service = ss_service_of(node);
    if (service == nullptr) {
        tree_node_unref(node);
        return -3;
    }
    std::memset(info, 0, sizeof *info);
    info->servertype = service->param.transport;
    info->createtimestamp = service->create_time;
    ServiceWalk walk{node, info};
    tree_find_below(node, collect_connection, &walk);
    tree_node_unref(node);
    return 0;
}
