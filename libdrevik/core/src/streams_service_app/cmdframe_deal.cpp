// Control texts received on a connection: decrypted, parsed, dispatched by
// their "operation".
#include <cjson/cJSON.h>

#include <cstring>

#include "streams_service_app/ss_node.h"

namespace {

const char kHandshake[] = "{\"operation\":\"handshake\"}";

// A NUL-terminated copy of the text (it ends at its first NUL).
char* text_copy(const uint8_t* data, uint32_t len) {
    auto* copy = static_cast<char*>(ssystem_malloc(static_cast<size_t>(len) + 1));
    if (copy == nullptr) return nullptr;
    if (len > 0) std::memcpy(copy, data, len);
    copy[len] = 0;
    return copy;
}

void deal_operation(tree_node* /*service*/, tree_node* conn, const char* operation, cJSON* /*json*/) {
    const bool service_side = ss_serviceconn_of(conn) != nullptr;
    if (std::strcmp(operation, "handshake") == 0) {
        // Every received message already counts as heard; a service answers.
        if (service_side) sservice_send_cmd_bynode(conn, kHandshake, sizeof kHandshake);
    } else if (std::strcmp(operation, "logout") == 0) {
        if (service_side) tree_node_close(conn, SS_ERR_LOGOUT);
    }
}

}  // namespace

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
    ssystem_free(plain);
    if (text == nullptr) return 0;
    int result = 0;
    cJSON* json = cJSON_Parse(text);
    if (json == nullptr || !cJSON_IsObject(json)) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "data err\n");
        result = -3;
    } else {
        // Member names match without regard to case; the operation exactly.
        const cJSON* operation = cJSON_GetObjectItem(json, "operation");
        if (!cJSON_IsString(operation) || operation->valuestring == nullptr) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "data err\n");
            result = -4;
        } else {
            deal_operation(service, conn, operation->valuestring, json);
        }
    }
    cJSON_Delete(json);
    ssystem_free(text);
    return result;
}
