// The login exchange as a service runs it for its accepted connections.
#include <cjson/cJSON.h>

#include <cstring>

#include "streams_service_app/ss_node.h"
#include "utility/base64.h"
#include "utility/packet_aes.h"

namespace {

enum { kAccountLen = 64, kAddDataLen = 256 };

// Answers, then closes: the answer still goes out, the sweep removes it.
void answer_and_close(tree_node* conn, int code, const char* msg, uint8_t errtype, bool prelogin) {
    login_json_response(conn, code, msg, nullptr, prelogin ? 1 : 0);
    tree_node_close(conn, errtype);
}

// The asking connection of a service that still has room for it; null (the
// peer answered and closed) otherwise.
ss_serviceconn_node_s* connection_with_room(tree_node* service, tree_node* conn, bool prelogin) {
    ss_serviceconn_node_s* s = ss_serviceconn_of(conn);
    if (ss_service_of(service) == nullptr || s == nullptr) {
        answer_and_close(conn, -1, "internal err", SS_ERR_PARAM, prelogin);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "server or client null\n");
        return nullptr;
    }
    if (check_service_over_maxconnectcounts(service) != 0) {
        answer_and_close(conn, -2, "over max connect", SS_ERR_OVER_MAX, prelogin);
        return nullptr;
    }
    return s;
}

// A fresh session cipher and its key text, unless the service hands out no
// keys (then *fresh stays null). False (answered and closed) on failure.
bool fresh_session_key(tree_node* service, tree_node* conn, bool prelogin, packet_aes_ctx** fresh,
                       char key_text[PACKET_AES_KEY_TEXT_LEN + 1]) {
    *fresh = nullptr;
    if (ss_service_of(service)->param.noencrypt != 0) return true;
    *fresh = getencrypt_key(key_text);
    if (*fresh != nullptr) return true;
    answer_and_close(conn, -1, "getencrypt_key err", SS_ERR_PARAM, prelogin);
    SSYSTEM_LOG(SSYSTEM_LOG_ERROR, prelogin ? "getencrypt_key err\n" : "getencrypt_key data err\n");
    return false;
}

// Answers code 0 with the key text under the cipher in force, then installs
// the fresh cipher.
void accept(tree_node* conn, bool prelogin, packet_aes_ctx* fresh, char key_text[PACKET_AES_KEY_TEXT_LEN + 1]) {
    login_json_response(conn, 0, "success", key_text, prelogin ? 1 : 0);
    explicit_bzero(key_text, PACKET_AES_KEY_TEXT_LEN + 1);
    if (fresh != nullptr) sservice_set_session_cipher(conn, fresh);
}

// Decodes "loginadddata" into out (256 bytes); false when it decodes to more.
bool login_adddata(const cJSON* param, uint8_t* out, uint32_t* len) {
    *len = 0;
    int64_t stated = 0;
    ss_json_number(param, "loginadddatalen", &stated);
    const char* text = ss_json_string(param, "loginadddata");
    if (text == nullptr) return true;
    const size_t chars = std::strlen(text);
    if (b64_decode(text, nullptr, chars) > kAddDataLen) return false;
    const size_t n = b64_decode(text, out, chars);
    *len = stated > 0 && static_cast<uint64_t>(stated) < n ? static_cast<uint32_t>(stated) : static_cast<uint32_t>(n);
    return true;
}

// Heartbeat values and role of the login; the peer's values held to what a
// service keeps.
void store_login_settings(ss_serviceconn_node_s* s, const cJSON* param) {
    int64_t value = 0;
    s->hb_interval.store(ss_json_number(param, "heartbeat_timeinterval", &value) ? ss_peer_hb_interval(value)
                                                                                   : uint32_t{SS_DEFAULT_HB_INTERVAL});
    s->hb_count.store(ss_json_number(param, "heartbeat_timeoutcounts", &value) ? ss_peer_hb_count(value)
                                                                                 : uint32_t{SS_DEFAULT_HB_COUNT});
    s->role.store(ss_json_number(param, "roletype", &value) ? static_cast<uint32_t>(value) : 0);
}

// Recovers the account and asks the service's check. False (answered and
// closed) when the account is missing, cannot be recovered or is refused.
bool account_accepted(tree_node* conn, const ss_service_node_s* owner, ss_serviceconn_node_s* s,
                      const cJSON* param) {
    const ss_callbacks_s& cb = owner->callbacks;
    // Without a check every account would pass: a service refuses then.
    if (cb.oncheckauth == nullptr) {
        answer_and_close(conn, -4, "oncheckauth err", SS_ERR_AUTH, false);
        return false;
    }
    const char* user_text = ss_json_string(param, "user");
    const char* pass_text = ss_json_string(param, "password");
    const char* key = ss_json_string(param, "encryptionkey");
    if (user_text == nullptr || pass_text == nullptr || key == nullptr) {
        answer_and_close(conn, -4, "oncheckauth err", SS_ERR_PARAM, false);
        return false;
    }
    uint8_t extra[kAddDataLen] = {0};
    uint32_t extra_len = 0;
    if (!login_adddata(param, extra, &extra_len)) {
        answer_and_close(conn, -3, "param err", SS_ERR_PARAM, false);
        return false;
    }
    char user[kAccountLen + 1] = {0};
    char password[kAccountLen + 1] = {0};
    // Texts longer than 64 bytes do not fit and are refused here.
    if (getdecrypt_user_pass(key, user_text, pass_text, user, password, sizeof user) != 0) {
        answer_and_close(conn, -1, "getdecrypt err", SS_ERR_PARAM, false);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "getdecrypt_user_pass data err\n");
        return false;
    }
    const uint32_t verdict = cb.oncheckauth(owner->usrdata.load(), conn->nodeid, s->usrdata.load(), user, password,
                                            s->role.load(), extra, extra_len);
    explicit_bzero(user, sizeof user);
    explicit_bzero(password, sizeof password);
    if (verdict == 0) {
        answer_and_close(conn, -4, "oncheckauth err", SS_ERR_AUTH, false);
        return false;
    }
    if (verdict == 0xFFFFFFFFu) {
        answer_and_close(conn, -5, "oncheckauth err", SS_ERR_REJECTED, false);
        return false;
    }
    return true;
}

void mark_logged_in(tree_node* conn, const ss_service_node_s* owner, ss_serviceconn_node_s* s) {
    s->login_time.store(ss_now_seconds());
    s->logged_in.store(1);
    const ss_callbacks_s& cb = owner->callbacks;
    if (cb.onlogin != nullptr) cb.onlogin(owner->usrdata.load(), conn->nodeid, s->usrdata.load());
    if (cb.onstatus != nullptr) cb.onstatus(owner->usrdata.load(), conn->nodeid, s->usrdata.load(), 1, s->role.load());
}

}  // namespace

void prelogin_request_deal(tree_node* service, tree_node* conn, const cJSON* json) {
    ss_serviceconn_node_s* s = connection_with_room(service, conn, true);
    if (s == nullptr) return;
    const cJSON* param = cJSON_GetObjectItem(json, "param");
    int64_t sessionid = 0;
    if (param == nullptr || !ss_json_number(param, "sessionid", &sessionid) ||
        ((static_cast<uint64_t>(sessionid) >> 16) & 0xFF) > 2) {
        answer_and_close(conn, -3, "param err", SS_ERR_PARAM, true);
        return;
    }
    s->version.store(static_cast<uint8_t>((static_cast<uint64_t>(sessionid) >> 16) & 0xFF));
    packet_aes_ctx* fresh = nullptr;
    char key_text[PACKET_AES_KEY_TEXT_LEN + 1] = {0};
    if (!fresh_session_key(service, conn, true, &fresh, key_text)) return;
    // The answer travels under the cipher of before (none after a connect).
    accept(conn, true, fresh, key_text);
}

void login_request_deal(tree_node* service, tree_node* conn, const cJSON* json) {
    ss_serviceconn_node_s* s = connection_with_room(service, conn, false);
    if (s == nullptr) return;
    const cJSON* param = cJSON_GetObjectItem(json, "param");
    if (param == nullptr) {
        answer_and_close(conn, -3, "param err", SS_ERR_PARAM, false);
        return;
    }
    store_login_settings(s, param);
    const ss_service_node_s* owner = ss_service_of(service);
    if (!account_accepted(conn, owner, s, param)) return;
    packet_aes_ctx* fresh = nullptr;
    char key_text[PACKET_AES_KEY_TEXT_LEN + 1] = {0};
    if (!fresh_session_key(service, conn, false, &fresh, key_text)) return;
    // Under the prelogin's cipher, when there was a prelogin.
    accept(conn, false, fresh, key_text);
    mark_logged_in(conn, owner, s);
}
