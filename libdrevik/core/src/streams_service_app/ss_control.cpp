// Control messages besides the login: heartbeat settings, debug information
// and the stream-channel requests of the client role.
#include <cjson/cJSON.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "streams_service_app/ss_node.h"

namespace {

// The one process-wide slot: callback and argument change together, so a
// reply never reaches one caller's callback with another's argument.
struct DebugInfoSlot {
    ss_debuginfo_fn callback = nullptr;
    void* arg = nullptr;
};

std::mutex g_debuginfo_lock;
DebugInfoSlot g_debuginfo;

void install_debuginfo(ss_debuginfo_fn callback, void* arg) {
    std::lock_guard<std::mutex> lock(g_debuginfo_lock);
    g_debuginfo = DebugInfoSlot{callback, arg};
}

DebugInfoSlot installed_debuginfo() {
    std::lock_guard<std::mutex> lock(g_debuginfo_lock);
    return g_debuginfo;
}

// Sends a formatted text on the node with that id; -1 when there is none.
template <typename Build>
int send_to(uint32_t nodeid, Build build) {
    tree_node* node = sservice_find_node(nodeid);
    if (node == nullptr) return -1;
    char text[256];
    if (build(node, text, sizeof text)) sservice_send_text(node, text);
    tree_node_unref(node);
    return 0;
}

uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void add_uint(cJSON* object, const char* name, uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    cJSON_AddRawToObject(object, name, text);
}

cJSON* client_json(const ss_clientinfo_s& c) {
    cJSON* o = cJSON_CreateObject();
    if (o == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "cJSON_Ss_CreateObject err\n");
        return nullptr;
    }
    add_uint(o, "servertype", c.servertype);
    add_uint(o, "roletype", c.roletype);
    add_uint(o, "logintimestamp", c.logintimestamp);
    add_uint(o, "ip", c.ip);
    add_uint(o, "port", c.port);
    if (c.deviceid[0] != 0) cJSON_AddStringToObject(o, "deviceid", c.deviceid);
    add_uint(o, "streambufflen", c.streambufflen);
    add_uint(o, "waitsnddatalen", c.waitsnddatalen);
    add_uint(o, "trafficjamflag", c.trafficjamflag);
    add_uint(o, "channelcounts", c.channelcounts);
    cJSON* list = cJSON_AddArrayToObject(o, "clientchannellist");
    if (list == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "cJSON_CreateArray err\n");
        cJSON_Delete(o);
        return nullptr;
    }
    for (uint32_t i = 0; i < c.channelcounts && i < SS_INFO_CHANNELS; ++i) {
        cJSON* ch = cJSON_CreateObject();
        if (ch == nullptr) continue;
        add_uint(ch, "channel", c.channels[i].channel);
        add_uint(ch, "streamtype", c.channels[i].streamtype);
        add_uint(ch, "invideoframecounts", c.channels[i].invideoframecounts);
        add_uint(ch, "lostvideoframecounts", c.channels[i].lostvideoframecounts);
        add_uint(ch, "inallvideoframecounts", c.channels[i].inallvideoframecounts);
        add_uint(ch, "lostallvideoframecounts", c.channels[i].lostallvideoframecounts);
        cJSON_AddItemToArray(list, ch);
    }
    return o;
}

// One service's snapshot; null when it cannot be made.
cJSON* get_serviceinfo_info_tojson(uint32_t service) {
    auto info = std::make_unique<ss_serviceinfo_s>();
    if (sservice_getserviceinfo(service, 0, info.get()) != 0) return nullptr;
    cJSON* o = cJSON_CreateObject();
    if (o == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "cJSON_Ss_CreateObject err\n");
        return nullptr;
    }
    add_uint(o, "servertype", info->servertype);
    add_uint(o, "createtimestamp", info->createtimestamp);
    add_uint(o, "connectcounts", info->connectcounts);
    cJSON* list = cJSON_AddArrayToObject(o, "service_info_list");
    if (list == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "cJSON_CreateArray err\n");
        cJSON_Delete(o);
        return nullptr;
    }
    for (uint32_t i = 0; i < info->connectcounts; ++i)
        if (cJSON* c = client_json(info->clients[i])) cJSON_AddItemToArray(list, c);
    return o;
}

struct ServiceIds {
    uint32_t ids[SS_INFO_SERVICES];
    uint32_t count;
};

int find_query_service_node_check(tree_node* node, void* arg) {
    auto* found = static_cast<ServiceIds*>(arg);
    if (node->type == SS_NODE_SERVICE && node->data != nullptr && found->count < SS_INFO_SERVICES)
        found->ids[found->count++] = node->nodeid;
    return 0;
}

cJSON* system_info_json() {
    ssystem_meminfo_stat mem{};
    sservice_get_meminfo(&mem);
    cJSON* o = cJSON_CreateObject();
    if (o == nullptr) return nullptr;
    add_uint(o, "openmempool", mem.openmempool);
    add_uint(o, "max_mem_size", mem.max_mem_size);
    add_uint(o, "connect_mem_size", mem.connect_mem_size);
    add_uint(o, "realconnect_mem_size", ssystem_get_realconnect_mem_size());
    add_uint(o, "allmax_connect_counts", mem.allmax_connect_counts);
    add_uint(o, "max_malloc_mem_size", mem.max_malloc_mem_size);
    add_uint(o, "used_mem_size", mem.used_mem_size);
    add_uint(o, "used_mem_data_size", mem.used_mem_data_size);
    return o;
}

}  // namespace

void ss_debuginfo_clear(void) { install_debuginfo(nullptr, nullptr); }

int sservice_set_heartbeat(uint32_t nodeid, uint32_t interval, uint32_t count) {
    return send_to(nodeid, [&](tree_node* node, char* text, size_t size) {
        ss_client_node_s* c = ss_client_of(node);
        if (c == nullptr) return false;
        c->hb_interval.store(interval);
        c->hb_count.store(count);
        c->last_heard_tick.store(ss_now_tick());
        std::snprintf(text, size,
                      "{\"operation\":\"set_heartbeat_info\", \"param\":{\"heartbeat_timeinterval\":%d, "
                      "\"heartbeat_timeoutcounts\":%d}}",
                      static_cast<int>(interval), static_cast<int>(count));
        return true;
    });
}

void deal_set_heartbeat_info(tree_node* conn, const cJSON* json) {
    const cJSON* param = cJSON_GetObjectItem(json, "param");
    if (param == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "deal_set_heartbeat_info err\n");
        return;
    }
    ss_serviceconn_node_s* s = ss_serviceconn_of(conn);
    int64_t interval = 0, count = 0;
    if (s == nullptr || !ss_json_number(param, "heartbeat_timeinterval", &interval) ||
        !ss_json_number(param, "heartbeat_timeoutcounts", &count))
        return;
    s->last_heard_tick.store(ss_now_tick());
    s->hb_interval.store(ss_peer_hb_interval(interval));
    s->hb_count.store(ss_peer_hb_count(count));
}

int sservice_get_debuginfo(uint32_t nodeid, void* arg, ss_debuginfo_fn callback) {
    return send_to(nodeid, [&](tree_node* node, char* text, size_t size) {
        if (ss_client_of(node) == nullptr) return false;
        install_debuginfo(callback, arg);
        std::snprintf(text, size, "{\"operation\":\"get_debuginfo_info\", \"timestamp\":%lld}",
                      static_cast<long long>(monotonic_ns()));
        return true;
    });
}

void deal_get_debuginfo_info(tree_node* conn, const cJSON* json) {
    int64_t timestamp = 0;
    if (!ss_json_number(json, "timestamp", &timestamp)) return;
    cJSON* answer = cJSON_CreateObject();
    if (answer == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "cJSON_Ss_CreateObject err\n");
        return;
    }
    cJSON_AddStringToObject(answer, "operation", "set_debuginfo_info");
    add_uint(answer, "timestamp", static_cast<uint64_t>(timestamp));
    cJSON_AddStringToObject(answer, "version", sservice_get_version());
    if (cJSON* system = system_info_json()) cJSON_AddItemToObject(answer, "system_info", system);
    cJSON* services = cJSON_AddArrayToObject(answer, "service_info");
    ServiceIds found{};
    if (tree_node* root = sservice_root()) tree_find(root, find_query_service_node_check, &found);
    for (uint32_t i = 0; services != nullptr && i < found.count; ++i)
        if (cJSON* s = get_serviceinfo_info_tojson(found.ids[i])) cJSON_AddItemToArray(services, s);
    if (char* text = cJSON_PrintUnformatted(answer)) {
        sservice_send_text(conn, text);
        cJSON_free(text);
    }
    cJSON_Delete(answer);
}

void deal_set_debuginfo_info(tree_node*, const cJSON* json) {
    const DebugInfoSlot slot = installed_debuginfo();
    if (slot.callback != nullptr) slot.callback(slot.arg, json);
}

int sservice_openclose_streamchannel(uint32_t nodeid, uint8_t channel, uint8_t streamtype, uint32_t openflag) {
    return send_to(nodeid, [&](tree_node*, char* text, size_t size) {
        std::snprintf(text, size,
                      "{\"operation\":\"openclose_streamchannel\", \"param\":{\"channel\":%d, \"streamtype\":%d, "
                      "\"openflag\":%d}}",
                      channel, streamtype, static_cast<int>(openflag));
        return true;
    });
}

int sservice_setaudiomute(uint32_t nodeid, uint8_t channel, uint8_t streamtype, uint32_t openaudioflag) {
    return send_to(nodeid, [&](tree_node*, char* text, size_t size) {
        std::snprintf(text, size,
                      "{\"operation\":\"setaudiomute\", \"param\":{\"openaudioflag\":%d,\"channel\":%d,\"streamtype\":%d}}",
                      static_cast<int>(openaudioflag), channel, streamtype);
        return true;
    });
}

void openclosestreamchannel_response_deal(const cJSON* json) {
    int64_t code = 0, channel = 0;
    const cJSON* param = cJSON_GetObjectItem(json, "param");
    if (!ss_json_number(json, "code", &code) || param == nullptr) return;
    ss_json_number(param, "channel", &channel);
    if (code == 0)
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "openclosestreamchannel_response_deal channel: %d\n", static_cast<int>(channel));
    else
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "openclosestreamchannel_response_deal code: %d\n", static_cast<int>(code));
}
