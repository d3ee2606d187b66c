#pragma once
// Client layer: camera sessions over streams-service connections (UDP with
// KCP). A pool of session records, the idle and the online list, the connect
// wait, sends of application messages on a session, heartbeat settings, and
// the loss reports of online sessions. Log tag "Client".
#include <pthread.h>

#include <atomic>
#include <cstdint>

struct mirv_pending_connect_s;

// A pooled session record. The handle callers hold is not its plain address:
// it carries the record's generation, which changes with every connect that
// takes the record, so a handle kept after its session went never reaches a
// later session of the same record (ostrel/tagged_list.h).
struct mirv_session_s {
    std::atomic<uint32_t> connection;  // streams-service node id, 0 when none
    std::atomic<uint32_t> status;  // 0 before the first result, 100 online, else the loss code
    uint32_t version;  // major << 16 | minor
    std::atomic<void*> user_context;
    mirv_pending_connect_s* pending;  // under the connect mutex
    uint32_t list_tag;  // 1 idle, 2 online, 0 none
    std::atomic<uint16_t> generation;  // the use its handle names; changed by each connect
    uint32_t start;  // the client start it belongs to
    mirv_session_s* next;
    mirv_session_s* prev;
};

enum { MIRV_SESSION_IDLE = 1, MIRV_SESSION_ONLINE = 2 };

typedef void (*mirv_status_forward_fn)(mirv_session_s* session, int status, void* user_context);
typedef void (*mirv_data_dispatch_fn)(mirv_session_s* session, uint8_t channel, uint8_t stream, const uint8_t* data,
                                      uint32_t len, void* user_context);

// 100, or 102 when already started. The service's log lines go, translated to
// the utility levels, to the callback of the library's log sink.
int mirv_client_start(uint32_t role, int conn_max_num, uint32_t max_mem_size, mirv_status_forward_fn status,
                      mirv_data_dispatch_fn dispatch);
// 100, or 101 when not started. Only the flag: sessions and the service run on.
int mirv_client_stop(void);
int mirv_client_connect(uint32_t version, const char* ip, uint16_t port, const char* username, const char* password,
                        uint32_t heartbeat_interval, uint32_t heartbeat_count, const uint8_t* extend_data,
                        uint32_t extend_len, uint32_t timeout_s, void* user_context, mirv_session_s** session);
int mirv_client_disconnect(mirv_session_s* session);
int mirv_client_send_data(mirv_session_s* session, uint8_t channel, uint8_t stream, const uint8_t* buf1,
                          const uint8_t* buf2, uint32_t len1, uint32_t len2, uint8_t flag);
int mirv_client_set_heartbeat_param(mirv_session_s* session, uint32_t interval, uint32_t count);
uint32_t mirv_client_get_connect_version(mirv_session_s* session);
uint32_t mirv_client_get_version(void);

// Session records in the idle and online lists (tests, statistics).
uint32_t mirv_client_idle_count(void);
uint32_t mirv_client_online_count(void);

// Whether two handles name the same pooled record, whatever its use (tests).
bool mirv_client_same_record(const mirv_session_s* a, const mirv_session_s* b);

// The status the client layer reports for a connect status of the service.
int mirv_client_status_code(uint32_t connect_status);
