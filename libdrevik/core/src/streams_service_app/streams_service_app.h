#pragma once
// Streams service: the session layer of the library. One node tree holds
// every service and connection; connections open through the transport
// dispatch; every message is a service message (type 1 control text, type 2
// data) protected by the connection's session cipher once a key has been
// handed out; a handshake thread keeps connections alive and reports and
// frees closed ones.
#include <time.h>

#include <cstdint>

#include "streams_service/ss_param.h"
#include "system/platform_system.h"

// Callbacks of a connection (a service's for its accepted connections). The
// first argument is the service's user data (0 for a client connection),
// then the connection's node id and its user data.
typedef void (*ss_onlogin_fn)(uint64_t service, uint32_t nodeid, uint64_t usrdata);
typedef void (*ss_onstatus_fn)(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint32_t status, uint32_t role);
// Non-zero refuses an open.
typedef int (*ss_onstreamchannel_fn)(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint8_t channel,
                                     uint8_t streamtype, uint8_t openflag);
typedef void (*ss_onclientclose_fn)(uint64_t service, uint32_t nodeid, uint64_t usrdata);
// The type-2 message from its channel byte on; len = body length + 4.
typedef void (*ss_onmessage_raw_fn)(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint32_t reserved,
                                    const uint8_t* data, uint32_t len, uint32_t msgtype);
typedef void (*ss_onmessage_ex_fn)(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint8_t channel,
                                   uint8_t streamtype, uint8_t framekind, const uint8_t* body, uint32_t len,
                                   uint32_t msgtype);
// 0 refuses, 0xFFFFFFFF rejects, any other value accepts.
typedef uint32_t (*ss_oncheckauth_fn)(uint64_t service, uint32_t nodeid, uint64_t usrdata, const char* user,
                                      const char* password, uint32_t role, const uint8_t* extra, uint32_t extralen);

struct ss_callbacks_s {
    ss_onlogin_fn onlogin;
    ss_onstatus_fn onstatus;
    ss_onstreamchannel_fn onstreamchannel;
    ss_onclientclose_fn onclientclose;
    ss_onmessage_raw_fn onmessage_raw;
    ss_onmessage_ex_fn onmessage_ex;
    ss_oncheckauth_fn oncheckauth;  // services only
};

// Close reasons (errtype) of the service tree.
enum {
    SS_ERR_LOGIN_TIMEOUT = 2,
    SS_ERR_LOCAL_CLOSE = 3,
    SS_ERR_LOGOUT = 4,
    SS_ERR_LOST = 5,
    SS_ERR_OVER_MAX = 6,
    SS_ERR_AUTH = 7,
    SS_ERR_PARAM = 8,
    SS_ERR_SEND = 9,
    SS_ERR_REJECTED = 10,
};

// The status onstatus receives when a connection closed for `errtype`.
uint32_t sservice_close_status(uint8_t errtype);

// Service message types and header sizes. Both types begin with the type byte
// and a u32 length; a data message's channel byte follows them.
enum {
    SS_MSG_CONTROL = 1,
    SS_MSG_DATA = 2,
    SS_MSG_PREFIX_LEN = 5,
    SS_CONTROL_HEAD_LEN = SS_MSG_PREFIX_LEN,
    SS_DATA_CHANNEL_OFFSET = SS_MSG_PREFIX_LEN,
    SS_DATA_HEAD_LEN = 9,
    SS_MEDIA_ENCRYPT_LEN = 128,  // a key frame longer than this is encrypted in its first bytes only
};

// Frame kinds of data messages.
enum {
    SS_KIND_KEYFRAME = 1,
    SS_KIND_VIDEO_P = 2,
    SS_KIND_VIDEO_B = 3,
    SS_KIND_AUDIO = 4,
    SS_KIND_AUDIO2 = 5,
    SS_KIND_APP = 6,
};

struct ss_sparam_s {
    uint32_t openmempool;
    uint32_t max_mem_size;
    uint32_t connect_mem_size;
    uint32_t max_videostreams_counts;
    uint32_t allmax_connect_counts;
};

enum { SS_INFO_CHANNELS = 32, SS_INFO_CONNECTIONS = 128, SS_INFO_SERVICES = 8, SS_INFO_DEVICEID_LEN = 66 };

struct ss_channelinfo_s {
    uint8_t channel;
    uint8_t streamtype;
    uint32_t inallvideoframecounts;
    uint32_t lostallvideoframecounts;
    uint32_t invideoframecounts;
    uint32_t lostvideoframecounts;
};

struct ss_clientinfo_s {
    uint32_t roletype;
    uint32_t servertype;
    uint32_t logintimestamp;
    uint32_t ip;
    uint16_t port;
    char deviceid[SS_INFO_DEVICEID_LEN];
    uint32_t waitsnddatalen;
    uint8_t trafficjamflag;
    uint32_t streambufflen;
    uint32_t channelcounts;
    ss_channelinfo_s channels[SS_INFO_CHANNELS];
};

struct ss_serviceinfo_s {
    uint32_t servertype;
    uint32_t createtimestamp;
    uint32_t connectcounts;
    ss_clientinfo_s clients[SS_INFO_CONNECTIONS];
};

typedef void (*ss_log_fn)(uint32_t level, const char* line);

struct cJSON;
// Receives a peer's debug information (valid during the call only).
typedef void (*ss_debuginfo_fn)(void* arg, const cJSON* info);

// 0; -1 already initialised; -2 no memory; -3 socket library; -4 no tree;
// -5 no thread.
int sservice_init(void);
int sservice_exit(void);
// Memory settings: max_mem_size 0 turns the pool off; with a pool, 0
// connections become 10 and 0 video streams 5. A null record does nothing.
int sservice_set_sparam(const ss_sparam_s* param);
void sservice_set_logcallback(ss_log_fn log);
const char* sservice_get_version(void);

// The client connection's node id, or 0.
uint32_t sservice_connect(const ss_param_s* param, const ss_callbacks_s* callbacks);
// The service's node id, or 0.
uint32_t sservice_create(const ss_service_param_s* param, const ss_callbacks_s* callbacks);
// Closes any node with errtype 3; -1 when there is no such node.
int sservice_destroy(uint32_t nodeid);
int sservice_bind_usrdata(uint32_t nodeid, uint64_t usrdata);

// One data message on a connection (or to the subscribers of a stream
// channel). 0; -1 a missing pointer or id; -2 not initialised or no node.
int sservice_stream_senddata(uint32_t nodeid, uint8_t channel, uint8_t streamtype, uint8_t framekind,
                             const char* buf1, const char* buf2, uint32_t len1, uint32_t len2, uint32_t skip,
                             uint8_t flag);

// Control messages of a client connection; 0, or -1 when there is no such node.
// New live heartbeat values, sent to the peer as "set_heartbeat_info".
int sservice_set_heartbeat(uint32_t nodeid, uint32_t interval, uint32_t count);
// Asks the peer for its debug information; the answer goes to `callback`
// (one process-wide slot: the last call wins).
int sservice_get_debuginfo(uint32_t nodeid, void* arg, ss_debuginfo_fn callback);
int sservice_openclose_streamchannel(uint32_t nodeid, uint8_t channel, uint8_t streamtype, uint32_t openflag);
int sservice_setaudiomute(uint32_t nodeid, uint8_t channel, uint8_t streamtype, uint32_t openaudioflag);

// Stream channels of the service role: the new channel's node id, or 0 when
// the pair exists already or the node cannot be made.
uint32_t sservice_streamchannel_open(uint8_t channel, uint8_t streamtype);
// 0; -1 no such node; -2 not a stream channel.
int sservice_streamchannel_close(uint32_t nodeid);

// Key: a node id, or a user data value when byusrdata is 1. 0; -1 no such
// node; -2 no node with that user data; -3 a node of the wrong kind.
int sservice_getclientinfo(uint64_t key, int byusrdata, ss_clientinfo_s* info);
int sservice_getserviceinfo(uint64_t key, int byusrdata, ss_serviceinfo_s* info);
int sservice_get_meminfo(ssystem_meminfo_stat* info);

// A deadline `milliseconds` ahead on the monotonic clock (timed waits here
// run on it, so wall-clock steps do not stretch them). -1 for null.
int ss_get_abstime(timespec* out, uint32_t milliseconds);
// The local time as "%04d%02d%02d_%02d%02d%02d.%06ld" into SS_TIMESTRING_LEN
// bytes; -1 for null.
enum { SS_TIMESTRING_LEN = 23 };
int ss_get_timestring(char* out);
