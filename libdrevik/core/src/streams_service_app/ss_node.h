#pragma once
// Inside the streams service: node kinds, their payloads, the service
// context and the functions its source files share.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "streams_service_app/ss_cipher.h"
#include "streams_service_app/streams_service_app.h"
#include "system/famtree.h"

enum {
    SS_NODE_SERVICE = 1,
    SS_NODE_CLIENT = 2,
    SS_NODE_STREAMCHANNEL = 3,
    SS_NODE_SUBSCRIBER = 4,
    SS_NODE_SERVICECONN = 5,
};

enum { SS_DEFAULT_HB_INTERVAL = 5, SS_DEFAULT_HB_COUNT = 3 };
// What a peer may ask for: beyond these a silent peer would keep its slot
// for days.
enum { SS_PEER_HB_INTERVAL_MAX = 3600, SS_PEER_HB_COUNT_MAX = 100 };

// A heartbeat value below 1 (read as signed) takes its default.
uint32_t ss_or_default(uint32_t value, uint32_t fallback);
// A peer's heartbeat values as a service connection keeps them: below 1 the
// default, above the maximum the maximum.
uint32_t ss_peer_hb_interval(int64_t seconds);
uint32_t ss_peer_hb_count(int64_t count);
// Interval x count in ms, in 64 bits (saturating): what a peer may stay
// silent before its connection is dropped.
uint64_t ss_heartbeat_limit_ms(uint32_t interval, uint32_t count);
// Whether `limit_ms` have passed from `since` to `now` (ticks in ms); a
// `since` after `now` (set by another thread meanwhile) has not.
bool ss_elapsed(uint64_t now, uint64_t since, uint64_t limit_ms);

inline constexpr char kSsHandshakeText[] = "{\"operation\":\"handshake\"}";

// Client connection (kind 2).
struct ss_client_node_s {
    std::atomic<uint64_t> conn;  // transport connection id
    std::atomic<uint64_t> usrdata;
    ss_callbacks_s callbacks;
    ss_param_s param;  // as given; the live heartbeat values are below
    std::atomic<uint32_t> hb_interval;
    std::atomic<uint32_t> hb_count;
    std::atomic<uint16_t> prelogin_done;
    std::atomic<uint16_t> logged_in;
    std::atomic<uint32_t> sessionid;
    std::atomic<uint32_t> login_time;  // seconds since 1970
    uint32_t create_time;  // seconds since 1970
    uint64_t create_tick;  // ms of the tick count
    std::atomic<uint64_t> last_heard_tick;
    std::atomic<uint64_t> last_handshake_tick;
    ss_cipher_slot_s cipher;
    std::atomic<uint8_t> close_reported;  // the sweep's reports ran
};

// Service (kind 1).
struct ss_service_node_s {
    std::atomic<uint64_t> conn;  // the transport's listener
    std::atomic<uint64_t> usrdata;
    uint32_t create_time;
    ss_callbacks_s callbacks;
    ss_service_param_s param;
};

enum { SS_PEER_TEXT_LEN = 66 };

// Service connection (kind 5, son of its service).
struct ss_serviceconn_node_s {
    std::atomic<uint64_t> conn;
    std::atomic<uint64_t> usrdata;
    std::atomic<uint32_t> role;
    std::atomic<uint8_t> version;  // 1 until a prelogin sets it
    std::atomic<uint8_t> logged_in;
    std::atomic<uint32_t> login_time;
    std::atomic<uint64_t> last_heard_tick;
    std::atomic<uint32_t> hb_interval;
    std::atomic<uint32_t> hb_count;
    uint64_t create_tick;  // ms of the tick count: the login time-out runs from here
    uint32_t ip;
    uint16_t port;
    char peer[SS_PEER_TEXT_LEN];
    ss_cipher_slot_s cipher;
    std::atomic<uint8_t> close_reported;
};

// Stream channel (kind 3, son of the root).
struct ss_streamchannel_node_s {
    uint8_t channel;
    uint8_t streamtype;
};

// Subscriber of a stream channel (kind 4).
struct ss_subscriber_node_s {
    uint32_t connid;  // the subscribing connection
    std::atomic<uint8_t> videostarted;
    std::atomic<uint8_t> audioopen;
};

struct ss_context_s {
    std::atomic<uint32_t> stop;
    tree_node* root;
    pthread_t handshake;
    pthread_mutex_t sessionid_lock;
    uint32_t service_login_timeout_ms;  // a service connection that has not logged in by then is closed
};

ss_client_node_s* ss_client_of(tree_node* node);
ss_service_node_s* ss_service_of(tree_node* node);
ss_serviceconn_node_s* ss_serviceconn_of(tree_node* node);
ss_subscriber_node_s* ss_subscriber_of(tree_node* node);

// What a send or a report needs of a client or service connection.
struct ss_conn_s {
    uint32_t conn;  // transport connection id
    uint32_t transport;  // transport type for the dispatch
    ss_cipher_slot_s* cipher;
    const ss_callbacks_s* callbacks;  // the client's, or its service's
    uint64_t service_usrdata;  // 0 for a client connection
    uint64_t usrdata;
    uint32_t role;
    bool logged_in;
    bool is_client;
};
// False for other kinds or a node without payload.
bool ss_conn_of(tree_node* node, ss_conn_s* out);

ss_context_s* sservice_context(void);
tree_node* sservice_root(void);
// The node with one reference, or null (also when not initialised).
tree_node* sservice_find_node(uint32_t nodeid);

// Version in bits 16 to 23, the process-wide counter (4096..65535) below.
uint32_t sservice_next_sessionid(uint32_t version);

// Installs a fresh session cipher on a client or service connection (null:
// none); the connection owns ctx from now on. False for other nodes.
bool sservice_set_session_cipher(tree_node* node, packet_aes_ctx* ctx);

// One control text (len counts its NUL). 0; -1 when the encryption failed.
int sservice_send_cmd_bynode(tree_node* node, const char* text, uint32_t len);
// The same for a NUL-terminated text.
int sservice_send_text(tree_node* node, const char* text);

// How many leading body bytes of a data message its session cipher covers,
// for the sender (the body length) and the receiver (the bytes received after
// the header) alike: an application message whole unless its flag marks it
// plain, a key frame up to SS_MEDIA_ENCRYPT_LEN, nothing else.
uint32_t ss_encrypted_length(uint8_t kind, uint8_t flag, uint32_t body);
// 0; -1 null node; -2 node closed; -3 encryption failed.
int sservice_stream_senddata_data(tree_node* node, uint8_t channel, uint8_t streamtype, uint8_t framekind,
                                  const char* buf1, const char* buf2, uint32_t len1, uint32_t len2, uint32_t skip,
                                  uint8_t flag);

// Transport callbacks given to every connection and listener.
void sservice_onopen(uint64_t service, uint32_t conn, uint64_t usrdata);
void sservice_onclose(uint64_t service, uint32_t conn, uint64_t usrdata);
void sservice_onmessage(uint64_t service, uint32_t conn, uint64_t usrdata, uint32_t reserved, char* data,
                        uint32_t size, uint32_t opcode);

// Control texts: 0 handled or ignored; -1 not decryptable; -3 not JSON; -4
// no "operation".
int cmdframe_deal(tree_node* service, tree_node* conn, packet_aes_ctx* cipher, const uint8_t* data, uint32_t len);
// 0; -1 no payload; -2 the account cannot be protected.
int login_request(tree_node* client);

// Sends {"operation": prelogin_response or login_response, "code", "msg",
// "encryptionkey" when the key text is not empty}. 0.
int login_json_response(tree_node* conn, int code, const char* msg, const char* key_text, int prelogin);

// Handlers of the control dispatcher (json is the whole parsed text).
void prelogin_response_deal(tree_node* conn, const cJSON* json);
void login_response_deal(tree_node* conn, const cJSON* json);
void prelogin_request_deal(tree_node* service, tree_node* conn, const cJSON* json);
void login_request_deal(tree_node* service, tree_node* conn, const cJSON* json);
void deal_set_heartbeat_info(tree_node* conn, const cJSON* json);
void deal_get_debuginfo_info(tree_node* conn, const cJSON* json);
void deal_set_debuginfo_info(tree_node* conn, const cJSON* json);
// Empties the debug-information slot (the service's start).
void ss_debuginfo_clear(void);
void openclosestreamchannel_deal(tree_node* conn, const cJSON* json);
void setaudiomute_deal(tree_node* conn, const cJSON* json);
void openclosestreamchannel_response_deal(const cJSON* json);

// Members of control texts: names match without regard to case. A number
// reads as its integer value (0 for another type); false when absent.
bool ss_json_number(const cJSON* object, const char* name, int64_t* value);
// A string member; null when absent or of another type.
const char* ss_json_string(const cJSON* object, const char* name);

// Media to a stream channel: each open subscriber gets the frame its kind
// rule allows, under its own connection's cipher.
void ss_streamchannel_senddata(tree_node* node, uint8_t channel, uint8_t streamtype, uint8_t framekind,
                               const char* buf1, const char* buf2, uint32_t len1, uint32_t len2, uint32_t skip,
                               uint8_t flag);
// A connection's own send: false when its subscription to the frame's stream
// channel holds the frame back.
bool ss_subscription_allows(tree_node* conn, uint8_t channel, uint8_t streamtype, uint8_t framekind);

// 0 within the limits; -1 over the service's maximum; -2 over the total.
int check_service_over_maxconnectcounts(tree_node* service);

// Sweep callbacks of the handshake thread.
void sservice_check_prev_close(tree_node* node);
void realonclose_callback(tree_node* node);

void* handshake_thread(void* context);
int sservice_handshake(tree_node* node, void* arg);
int sservice_roll_channelstat(tree_node* node, void* arg);

// Hands a received media message (channel, stream, kind, flag, body) to the
// connection's callbacks (a service connection: its service's). 0; -1
// without a connection node.
int avframe_deal_callback(tree_node* service, tree_node* conn, const uint8_t* msg, uint32_t len, uint32_t msgtype);

// Ticks and times used by the service.
uint64_t ss_now_tick(void);
uint32_t ss_now_seconds(void);
