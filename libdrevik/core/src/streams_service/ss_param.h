#pragma once
// Parameters the streams service hands to a transport when it opens a
// connection or a listening service. Both start with the transport type,
// which picks the transport (ss_wrap).
#include <cstdint>

// Transport types: a service's, and the same transport for a connection (+10).
enum {
    SS_TRANSPORT_WS = 1,
    SS_TRANSPORT_UDP = 3,
    SS_TRANSPORT_WS_CONN = 11,
    SS_TRANSPORT_UDP_CONN = 13,
};

enum {
    SS_PARAM_DEVICEID_LEN = 64,
    SS_PARAM_USER_LEN = 32,
    SS_PARAM_PASSWORD_LEN = 128,
    SS_PARAM_LOGINADDDATA_LEN = 256,
};

// Connect parameters of one outgoing connection.
struct ss_param_s {
    uint32_t transport;
    uint32_t roletype;  // role of this end, sent in the login
    uint32_t ip;  // peer IPv4 address, network byte order
    uint16_t port;
    char deviceid[SS_PARAM_DEVICEID_LEN];
    char user[SS_PARAM_USER_LEN];
    char password[SS_PARAM_PASSWORD_LEN];
    uint8_t loginadddata[SS_PARAM_LOGINADDDATA_LEN];
    uint32_t loginadddatalen;
    uint64_t usrdata;  // the caller's; the transport gets the service's node id here
    uint32_t logintimeout;  // seconds
    uint32_t heartbeat_timeinterval;  // seconds
    uint32_t heartbeat_timeoutcounts;
    uint32_t version;  // 0, 1 or 2
};

// Parameters of a listening service.
struct ss_service_param_s {
    uint32_t transport;
    uint32_t roletype;  // not read
    uint32_t max_connect_counts;  // 0: no limit (where a connection keeps its peer's address)
    uint16_t port;  // listening port
    uint64_t usrdata;
    uint8_t noencrypt;  // non-zero: the service hands out no session keys
};
