// Control texts received on a connection: decrypted, parsed, dispatched by
// their "operation" (compared exactly; member names match without case).
#include <cjson/cJSON.h>

#include <cstring>

#include "streams_service_app/ss_node.h"

namespace {

// A NUL-terminated copy of the text (it ends at its first NUL).
char* text_copy(const uint8_t* data, uint32_t len) {
    auto* copy = static_cast<char*>(ssystem_malloc(static_cast<size_t>(len) + 1));
    if (copy == nullptr) return nullptr;
    if (len > 0) std::memcpy(copy, data, len);
    copy[len] = 0;
    return copy;
}

bool logged_in(tree_node* conn) {
    ss_conn_s view{};
    return ss_conn_of(conn, &view) && view.logged_in;
}

// Requests that reveal or change the service's state are for logged-in peers.
bool refuse_before_login(tree_node* conn, const char* operation) {
    if (logged_in(conn)) return false;
    SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "%s before login dropped nodeid = %d\n", operation, static_cast<int>(conn->nodeid));
    return true;
}

// A logged-in peer does not log in again: a second exchange would hand out
// new keys and report the login twice.
bool refuse_after_login(tree_node* conn, const char* operation) {
    if (!logged_in(conn)) return false;
    SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "%s after login dropped nodeid = %d\n", operation, static_cast<int>(conn->nodeid));
    return true;
}

void deal_operation(tree_node* service, tree_node* conn, const char* operation, const cJSON* json) {
    const bool service_side = ss_serviceconn_of(conn) != nullptr;
    if (std::strcmp(operation, "prelogin") == 0) {
        if (!(service_side && refuse_after_login(conn, operation)))
            prelogin_request_deal(service_side ? service : nullptr, conn, json);
    } else if (std::strcmp(operation, "prelogin_response") == 0) {
        if (!service_side && !refuse_after_login(conn, operation)) prelogin_response_deal(conn, json);
    } else if (std::strcmp(operation, "login") == 0) {
        if (!(service_side && refuse_after_login(conn, operation)))
            login_request_deal(service_side ? service : nullptr, conn, json);
    } else if (std::strcmp(operation, "login_response") == 0) {
        if (!service_side) login_response_deal(conn, json);
    } else if (std::strcmp(operation, "logout") == 0) {
        if (service_side) tree_node_close(conn, SS_ERR_LOGOUT);
    } else if (std::strcmp(operation, "handshake") == 0) {
        // Every received message already counts as heard; a service answers.
        if (service_side) sservice_send_text(conn, kSsHandshakeText);
    } else if (std::strcmp(operation, "set_heartbeat_info") == 0) {
        if (!(service_side && refuse_before_login(conn, operation))) deal_set_heartbeat_info(conn, json);
    } else if (std::strcmp(operation, "openclose_streamchannel") == 0) {
        if (!refuse_before_login(conn, operation)) openclosestreamchannel_deal(conn, json);
    } else if (std::strcmp(operation, "setaudiomute") == 0) {
        if (!refuse_before_login(conn, operation)) setaudiomute_deal(conn, json);
    } else if (std::strcmp(operation, "openclose_streamchannel_res") == 0) {
        openclosestreamchannel_response_deal(json);
    } else if (std::strcmp(operation, "get_debuginfo_info") == 0) {
        if (!refuse_before_login(conn, operation)) deal_get_debuginfo_info(conn, json);
    } else if (std::strcmp(operation, "set_debuginfo_info") == 0) {
        if (!refuse_before_login(conn, operation)) deal_set_debuginfo_info(conn, json);
    }
}

}  // namespace

bool ss_json_number(const cJSON* object, const char* name, int64_t* value) {
    const cJSON* item = object != nullptr ? cJSON_GetObjectItem(object, name) : nullptr;
    if (item == nullptr) return false;
    *value = 0;
    if (cJSON_IsNumber(item)) {
        const double d = item->valuedouble;
        if (d >= -9.2e18 && d <= 9.2e18) *value = static_cast<int64_t>(d);
    }
    return true;
}

const char* ss_json_string(const cJSON* object, const char* name) {
    const cJSON* item = object != nullptr ? cJSON_GetObjectItem(object, name) : nullptr;
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}

int cmdframe_deal(tree_node* service, tree_node* conn, packet_aes_ctx* cipher, const uint8_t* data, uint32_t len) {
    if (conn == nullptr || data == nullptr) return 0;
    uint8_t* plain = nullptr;
    if (cipher != nullptr) {
        uint32_t plain_len = 0;
        plain = len % 16 == 0 ? packet_aes_decrypt(cipher, data, len, &plain_len) : nullptr;
        if (plain == nullptr) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "decrypt err size = %d\n", static_cast<int>(len));
            return -1;
        }
    }
    char* text = text_copy(plain != nullptr ? plain : data, len);
    if (plain != nullptr) {
        explicit_bzero(plain, len);  // may hold a login's protected texts or a key
        ssystem_free(plain);
    }
    if (text == nullptr) return 0;
    int result = 0;
    cJSON* json = cJSON_Parse(text);
    if (json == nullptr || !cJSON_IsObject(json)) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "data err\n");
        result = -3;
    } else {
        const char* operation = ss_json_string(json, "operation");
        if (operation == nullptr) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "data err\n");
            result = -4;
        } else {
            deal_operation(service, conn, operation, json);
        }
    }
    cJSON_Delete(json);
    explicit_bzero(text, len);
    ssystem_free(text);
    return result;
}
