// The login exchange as the client connection runs it: prelogin (version 2),
// login with the protected account, and the answers that hand out the
// session keys. Texts are formatted with exactly the templates' spacing.
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>

#include "streams_service/ss_param.h"
#include "streams_service/ss_wrap.h"
#include "streams_service_app/ss_node.h"
#include "utility/base64.h"
#include "utility/packet_aes.h"

namespace {

// Close reason at the client for an answer's code; a missing code is -1.
uint8_t errtype_of_code(int64_t code) {
    switch (code) {
    case -1:
        return SS_ERR_LOST;
    case -2:
        return SS_ERR_OVER_MAX;
    case -3:
        return SS_ERR_PARAM;
    case -4:
        return SS_ERR_AUTH;
    case -5:
        return SS_ERR_REJECTED;
    default:
        return SS_ERR_LOGOUT;
    }
}

// A refusing answer: close with the code's reason and say why.
void close_on_refusing_answer(tree_node* conn, const cJSON* json, bool has_code, int64_t code) {
    const char* msg = ss_json_string(json, "msg");
    const int reported = has_code ? static_cast<int>(code) : -1;
    if (msg != nullptr)
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "login_toresponse fail code = %d msg = %s\n", reported, msg);
    else
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "login_toresponse fail code = %d\n", reported);
    tree_node_close(conn, has_code ? errtype_of_code(code) : static_cast<uint8_t>(SS_ERR_LOST));
}

// The answer's "code": a member that is not a number counts as missing, so
// a malformed answer is never taken for success.
bool answer_code(const cJSON* json, int64_t* code) {
    const cJSON* item = cJSON_GetObjectItem(json, "code");
    if (!cJSON_IsNumber(item)) return false;
    return ss_json_number(json, "code", code);
}

// Installs the cipher of the answer's key, when it has one. False (answered
// and closed) when the key is not usable.
bool take_key(tree_node* conn, const cJSON* json, bool prelogin) {
    const cJSON* item = cJSON_GetObjectItem(json, "encryptionkey");
    if (item == nullptr) return true;
    packet_aes_ctx* ctx = cJSON_IsString(item) ? getdecrypt_key(item->valuestring) : nullptr;
    if (ctx == nullptr || !sservice_set_session_cipher(conn, ctx)) {
        login_json_response(conn, -1, "getdecrypt_key err", nullptr, prelogin ? 1 : 0);
        tree_node_close(conn, SS_ERR_PARAM);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, prelogin ? "getdecrypt_key err\n" : "getdecrypt_key data err\n");
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The session id of this message: drawn once per transport-13 connection,
// carried by its first message only.
uint32_t first_message_sessionid(ss_client_node_s* c) {
    if (c->param.transport != SS_TRANSPORT_UDP_CONN || c->sessionid.load() != 0) return 0;
    const uint32_t sessionid = sservice_next_sessionid(c->param.version);
    c->sessionid.store(sessionid);
    return sessionid;
}

struct ProtectedAccount {
    char key_text[PACKET_AES_KEY_TEXT_LEN + 1] = {0};
    char user[PACKET_AES_WORK_SIZE] = {0};
    char password[PACKET_AES_WORK_SIZE] = {0};
    ~ProtectedAccount() {
        explicit_bzero(key_text, sizeof key_text);
        explicit_bzero(user, sizeof user);
        explicit_bzero(password, sizeof password);
    }
};

// The login text: the template's members, then the extra login data when
// there is any. Both forms keep the templates' exact spacing.
void format_login(const ss_client_node_s* c, const ProtectedAccount& account, uint32_t sessionid, char* text,
                  size_t size) {
    int n = std::snprintf(text, size,
                          "{\"operation\":\"login\", \"param\":{\"user\":\"%s\", \"password\":\"%s\", "
                          "\"heartbeat_timeinterval\":%d, \"heartbeat_timeoutcounts\":%d, \"sessionid\":%u, "
                          "\"encryptionkey\":\"%s\", \"roletype\":%d",
                          account.user, account.password, static_cast<int>(c->hb_interval.load()),
                          static_cast<int>(c->hb_count.load()), sessionid, account.key_text,
                          static_cast<int>(c->param.roletype));
    if (n < 0 || static_cast<size_t>(n) >= size) return;
    const uint32_t extra = c->param.loginadddatalen;
    if (static_cast<int32_t>(extra) < 1) {
        std::snprintf(text + n, size - static_cast<size_t>(n), "}}");
        return;
    }
    const uint32_t len = extra < sizeof c->param.loginadddata ? extra : sizeof c->param.loginadddata;
    // Without line breaks: a line feed would end the JSON string.
    char extra_text[4 * ((SS_PARAM_LOGINADDDATA_LEN + 2) / 3) + 1] = {0};
    b64_encode(c->param.loginadddata, extra_text, len, 0);
    std::snprintf(text + n, size - static_cast<size_t>(n), ", \"loginadddata\":\"%s\", \"loginadddatalen\":%d}}",
                  extra_text, static_cast<int>(len));
}

}  // namespace

int login_request(tree_node* client) {
    ss_client_node_s* c = ss_client_of(client);
    if (c == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "client null\n");
        return -1;
    }
    c->hb_interval.store(ss_or_default(c->hb_interval.load(), SS_DEFAULT_HB_INTERVAL));
    c->hb_count.store(ss_or_default(c->hb_count.load(), SS_DEFAULT_HB_COUNT));
    const uint32_t sessionid = first_message_sessionid(c);
    ProtectedAccount account;
    if (getencrypt_user_pass(account.key_text, c->param.user, c->param.password, account.user, account.password,
                             PACKET_AES_WORK_SIZE) != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "getencrypt_user_pass data err\n");
        return -2;
    }
    char text[1024];
    if (c->param.version != 2 || c->prelogin_done.load() != 0)
        format_login(c, account, sessionid, text, sizeof text);
    else
        std::snprintf(text, sizeof text, "{\"operation\":\"prelogin\", \"param\":{\"sessionid\":%u}}", sessionid);
    sservice_send_text(client, text);
    explicit_bzero(text, sizeof text);
    return 0;
}

void prelogin_response_deal(tree_node* conn, const cJSON* json) {
    ss_client_node_s* c = ss_client_of(conn);
    if (c == nullptr) return;
    int64_t code = 0;
    const bool has_code = answer_code(json, &code);
    if (!has_code || code != 0) {
        close_on_refusing_answer(conn, json, has_code, code);
        return;
    }
    if (!take_key(conn, json, true)) return;
    c->prelogin_done.store(1);
    login_request(conn);
}

void login_response_deal(tree_node* conn, const cJSON* json) {
    ss_client_node_s* c = ss_client_of(conn);
    if (c == nullptr) return;
    if (c->logged_in.load() != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_WARN, "login_response again nodeid = %d ignored\n", static_cast<int>(conn->nodeid));
        return;
    }
    int64_t code = 0;
    const bool has_code = answer_code(json, &code);
    if (!has_code || code != 0) {
        close_on_refusing_answer(conn, json, has_code, code);
        return;
    }
    if (!take_key(conn, json, false)) return;
    if (c->param.version == 1) {
        int64_t sessionid = 0;
        ss_json_number(json, "sessionid", &sessionid);
        const uint16_t conv = static_cast<uint16_t>(static_cast<uint64_t>(sessionid) & 0xFFFF);
        ss_wrap_set_security_ssession(static_cast<uint32_t>(c->conn.load()), c->param.transport, &conv);
    }
    c->login_time.store(ss_now_seconds());
    c->last_handshake_tick.store(ss_now_tick());
    // Logged in before the reports: a caller that closes at once gets its logout.
    c->logged_in.store(1);
    // No login follows any more: the account's password is not kept.
    explicit_bzero(c->param.password, sizeof c->param.password);
    const uint64_t usrdata = c->usrdata.load();
    if (c->callbacks.onlogin != nullptr) c->callbacks.onlogin(0, conn->nodeid, usrdata);
    if (c->callbacks.onstatus != nullptr) c->callbacks.onstatus(0, conn->nodeid, usrdata, 1, c->param.roletype);
}

int login_json_response(tree_node* conn, int code, const char* msg, const char* key_text, int prelogin) {
    cJSON* json = cJSON_CreateObject();
    if (json == nullptr) return 0;
    cJSON_AddStringToObject(json, "operation", prelogin != 0 ? "prelogin_response" : "login_response");
    cJSON_AddNumberToObject(json, "code", code);
    cJSON_AddStringToObject(json, "msg", msg != nullptr ? msg : "");
    if (key_text != nullptr && key_text[0] != 0) cJSON_AddStringToObject(json, "encryptionkey", key_text);
    if (char* text = cJSON_PrintUnformatted(json)) {
        sservice_send_text(conn, text);
        explicit_bzero(text, std::strlen(text));
        cJSON_free(text);
    }
    cJSON_Delete(json);
    if (code != 0) SSYSTEM_LOG(SSYSTEM_LOG_WARN, "security_login_json_response err msg:%s \n", msg != nullptr ? msg : "");
    return 0;
}
