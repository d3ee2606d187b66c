// Service messages out: control texts (type 1) and data (type 2), each
// protected by the connection's session cipher as the kind says.
#include <cstring>

#include "streams_service/ss_param.h"
#include "streams_service/ss_wrap.h"
#include "streams_service_app/ss_node.h"

namespace {

void put_u32(char* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

uint32_t positive(uint32_t len) { return static_cast<int32_t>(len) > 0 ? len : 0; }

// Takes n bytes off the front of the two body buffers (the first first).
void consume(const char** parts, uint32_t* lens, uint32_t n) {
    for (int i = 0; i < 2 && n > 0; ++i) {
        const uint32_t take = lens[i] < n ? lens[i] : n;
        parts[i] += take;
        lens[i] -= take;
        n -= take;
    }
}

bool is_websocket(uint32_t transport) { return transport == SS_TRANSPORT_WS || transport == SS_TRANSPORT_WS_CONN; }

}  // namespace

uint32_t ss_encrypted_length(uint8_t kind, uint8_t flag, uint32_t body) {
    if (body == 0) return 0;
    if (kind == SS_KIND_APP) return flag == 0 ? body : 0;
    if (kind == SS_KIND_KEYFRAME) return body > SS_MEDIA_ENCRYPT_LEN ? uint32_t{SS_MEDIA_ENCRYPT_LEN} : body;
    return 0;
}

int sservice_send_text(tree_node* node, const char* text) {
    return sservice_send_cmd_bynode(node, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

int sservice_send_cmd_bynode(tree_node* node, const char* text, uint32_t len) {
    ss_conn_s view{};
    if (text == nullptr || !ss_conn_of(node, &view)) return 0;
    ss_cipher_ref cipher(view.cipher);
    const char* payload = text;
    uint32_t payload_len = len;
    uint8_t* encrypted = nullptr;
    if (cipher.ctx() != nullptr) {
        encrypted = packet_aes_encrypt(cipher.ctx(), reinterpret_cast<const uint8_t*>(text), len, &payload_len);
        if (encrypted == nullptr) {
            SSYSTEM_LOG(SSYSTEM_LOG_INFO, "encrypt data err\n");
            return -1;
        }
        payload = reinterpret_cast<const char*>(encrypted);
    }
    char head[SS_CONTROL_HEAD_LEN];
    head[0] = SS_MSG_CONTROL;
    put_u32(head + 1, len);
    const char* parts[SS_WRAP_PARTS] = {head, payload, nullptr, nullptr};
    const uint32_t lens[SS_WRAP_PARTS] = {SS_CONTROL_HEAD_LEN, payload_len, 0, 0};
    // A lost control message is caught by the heartbeat, not here.
    ss_wrap_sendframe(view.conn, view.transport, 0, 0, SS_KIND_APP, parts, lens, SS_WRAP_OPCODE_BINARY);
    ssystem_free(encrypted);
    return 0;
}

int sservice_stream_senddata_data(tree_node* node, uint8_t channel, uint8_t streamtype, uint8_t framekind,
                                  const char* buf1, const char* buf2, uint32_t len1, uint32_t len2, uint32_t skip,
                                  uint8_t flag) {
    if (node == nullptr) return -1;
    if (node->errtype.load() != 0) return -2;
    ss_conn_s view{};
    if (!ss_conn_of(node, &view)) return 0;
    const char* parts[2] = {buf1, buf2};
    uint32_t lens[2] = {buf1 != nullptr ? positive(len1) : 0, buf2 != nullptr ? positive(len2) : 0};
    if (is_websocket(view.transport) && framekind != SS_KIND_APP) consume(parts, lens, skip);
    const uint64_t body64 = static_cast<uint64_t>(lens[0]) + lens[1];
    if (body64 > UINT32_MAX) return -1;
    const uint32_t body = static_cast<uint32_t>(body64);

    ss_cipher_ref cipher(view.cipher);
    const uint32_t take = cipher.ctx() != nullptr ? ss_encrypted_length(framekind, flag, body) : 0;
    uint8_t* encrypted = nullptr;
    uint32_t encrypted_len = 0;
    if (take > 0) {
        const uint8_t* pieces[PACKET_AES_EXT_PIECES] = {reinterpret_cast<const uint8_t*>(parts[0]),
                                                        reinterpret_cast<const uint8_t*>(parts[1]), nullptr, nullptr};
        const int32_t piece_lens[PACKET_AES_EXT_PIECES] = {static_cast<int32_t>(lens[0]),
                                                           static_cast<int32_t>(lens[1]), 0, 0};
        encrypted = packet_aes_encrypt_ext(cipher.ctx(), pieces, piece_lens, take, &encrypted_len);
        if (encrypted == nullptr) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "encrypt err needframelen = %d\n", static_cast<int>(take));
            return -3;
        }
        consume(parts, lens, take);
    }
    char head[SS_DATA_HEAD_LEN];
    head[0] = SS_MSG_DATA;
    put_u32(head + 1, body);
    head[5] = static_cast<char>(channel);
    head[6] = static_cast<char>(streamtype);
    head[7] = static_cast<char>(framekind);
    head[8] = static_cast<char>(flag);
    const char* frame[SS_WRAP_PARTS] = {head, reinterpret_cast<const char*>(encrypted), parts[0], parts[1]};
    const uint32_t frame_lens[SS_WRAP_PARTS] = {SS_DATA_HEAD_LEN, encrypted_len, lens[0], lens[1]};
    const int sent =
        ss_wrap_sendframe(view.conn, view.transport, channel, streamtype, framekind, frame, frame_lens,
                          SS_WRAP_OPCODE_BINARY);
    if (sent < 1) tree_node_close(node, SS_ERR_SEND);
    ssystem_free(encrypted);
    return 0;
}

int sservice_stream_senddata(uint32_t nodeid, uint8_t channel, uint8_t streamtype, uint8_t framekind,
                             const char* buf1, const char* buf2, uint32_t len1, uint32_t len2, uint32_t skip,
                             uint8_t flag) {
    if (nodeid == 0 || buf1 == nullptr) return -1;
    if (sservice_root() == nullptr) return -2;
    tree_node* node = sservice_find_node(nodeid);
    if (node == nullptr) return -2;
    const uint64_t begin = ss_now_tick();
    if (node->type == SS_NODE_CLIENT) flag = 0;  // a client never marks its data plain
    if (node->type == SS_NODE_STREAMCHANNEL) {
        ss_streamchannel_senddata(node, channel, streamtype, framekind, buf1, buf2, len1, len2, skip, flag);
    } else if (node->type == SS_NODE_CLIENT || node->type == SS_NODE_SERVICECONN) {
        if (ss_subscription_allows(node, channel, streamtype, framekind))
            sservice_stream_senddata_data(node, channel, streamtype, framekind, buf1, buf2, len1, len2, skip, flag);
    }
    const uint64_t spent = ss_now_tick() - begin;
    if (spent > 500)
        SSYSTEM_LOG(SSYSTEM_LOG_WARN, "sservice_stream_senddata nodeid = %d lost time = %d begtimestamp = %d \n",
                    static_cast<int>(nodeid), static_cast<int>(spent), static_cast<int>(begin));
    tree_node_unref(node);
    return 0;
}
