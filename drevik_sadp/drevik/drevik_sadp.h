#ifndef DREVIK_SADP_DREVIK_SADP_H
#define DREVIK_SADP_DREVIK_SADP_H
/* Device search library: finds Drevik devices on the local network and
 * configures and activates them without a session, over UDP broadcast
 * (transport 1) and raw Ethernet frames of EtherType 0x9101 (transport 4),
 * on up to 10 adapters per transport. Once initialised it stays so until the
 * process ends; there is no release function. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DREVIK_SADP_API __attribute__((visibility("default")))

/* Result codes. The numbers are those of the Drevik client library's codes;
 * the names carry this library's prefix so both public headers can be
 * included together. A device's own result code passes through unchanged. */
typedef enum drevik_sadp_ret_e {
    DREVIK_SADP_RET_SUCCESS = 100,
    DREVIK_SADP_RET_NOT_RUNNING = 103, /* not initialised, no activator, or no started adapter matched */
    DREVIK_SADP_RET_ALREADY = 104, /* initialised again, or the adapter already started */
    DREVIK_SADP_RET_NO_PEER = 105, /* no peer record, or one with an unknown transport */
    DREVIK_SADP_RET_NULL_DATA = 108,
    DREVIK_SADP_RET_BAD_LENGTH = 109,
    DREVIK_SADP_RET_INVALID_MSG = 110, /* the message fails the header check */
    DREVIK_SADP_RET_INVALID_PARAM = 111,
    DREVIK_SADP_RET_TIMEOUT = 114, /* no reply within 3000 ms */
    DREVIK_SADP_RET_NO_SLOT = 121, /* no free adapter slot or waiter */
    DREVIK_SADP_RET_SETUP_FAILED = 122, /* socket, option, bind or capture failure */
    DREVIK_SADP_RET_SEND_FAILED = 123, /* every send attempt failed */
    DREVIK_SADP_RET_BUSY = 136, /* the transport's adapter table is being changed */
    DREVIK_SADP_RET_NO_ADDRESS = 252, /* the adapter has no IPv4 address */
    DREVIK_SADP_RET_NOT_SUPPORTED = 253, /* transport 2 */
    DREVIK_SADP_RET_NOTHING_SENT = 255 /* a search with nothing to send on, or a payload that does not fit */
} drevik_sadp_ret_e;

/* Transport values of drevik_sadp_start/stop and of a peer's sadp_type. */
enum {
    DREVIK_SADP_TYPE_UDP = 1,
    DREVIK_SADP_TYPE_UNSUPPORTED = 2,
    DREVIK_SADP_TYPE_RAW = 4
};

/* Where a message came from, or where one goes (60 bytes). */
typedef struct drevik_sadp_peer_s {
    char iface[40]; /* adapter name, NUL-terminated; empty when sending: every started adapter */
    uint32_t sadp_type; /* 1 UDP, 4 raw Ethernet */
    uint32_t addr; /* UDP: IPv4 address, network order; raw: MAC bytes 0 to 3 */
    uint16_t port; /* UDP: port, network order; raw: MAC bytes 4 and 5 */
    uint8_t reserved[10];
} drevik_sadp_peer_s;

/* Callbacks also get a 64-byte copy of the peer: the 60 bytes and four zeros. */
#define DREVIK_SADP_PEER_COPY_SIZE 64

/* Adapter information filled by the NIC information callback (56 bytes). */
typedef struct mirv_nic_info_s {
    char ip[16]; /* dotted IPv4 text; the UDP service needs it */
    char netmask[16];
    char gateway[16];
    uint8_t mac[8]; /* first 6 bytes: the hardware address; the raw service needs it */
} mirv_nic_info_s;

/* Level 0 to 5 (ASSERT, ERROR, WARN, INFO, DEBUG, VERBOSE) and one line. */
typedef void (*mirv_log_callback)(uint8_t level, const char* line);

/* One search answer (or activation payload). `payload` is null with `len` 0
 * when the message has none. Everything is valid only during the call. Runs
 * on a receive thread: return quickly and issue no configuration request. */
typedef void (*drevik_sadp_msg_callback)(const drevik_sadp_peer_s* peer, uint8_t* payload, uint32_t len,
                                         drevik_sadp_peer_s* peer_copy);
typedef drevik_sadp_msg_callback drevik_activator_callback;

/* Fills `out` (zeroed beforehand) for the adapter; 100 on success. */
typedef int (*MIRV_GET_NIC_INFO_FUNC)(const char* iface, mirv_nic_info_s* out);

typedef struct drevik_sadp_init_param_s {
    mirv_log_callback log_cb; /* optional; without it lines go to the debugger output */
    drevik_sadp_msg_callback msg_cb; /* optional; without it search answers are dropped */
    MIRV_GET_NIC_INFO_FUNC get_nic_info; /* required */
} drevik_sadp_init_param_s;

/* Once per process: 100; 111 for no record or no NIC callback; 104 when
 * already initialised (the first callbacks stay). The record is copied. */
DREVIK_SADP_API int drevik_sadp_init(const drevik_sadp_init_param_s* param);

/* Starts transport 1 or 4 on the adapter `iface` (the interface name). 100,
 * 103, 104, 111, 121, 122, 252, 253. */
DREVIK_SADP_API int drevik_sadp_start(int transport, const char* iface);

/* Stops the transport on `iface`, or on every adapter when it is null. */
DREVIK_SADP_API void drevik_sadp_stop(int transport, const char* iface);

/* Broadcasts a search on every started adapter; answers come through the
 * message callback. 100, 103, or 255 when nothing was started. */
DREVIK_SADP_API int drevik_sadp_search(void);

/* Sends one complete message (64-byte header and payload, at most 1344
 * bytes); writes this run's stamp into the caller's header at offset 48. */
DREVIK_SADP_API int drevik_sadp_send_msg(const drevik_sadp_peer_s* peer, uint8_t* msg, uint32_t len);

/* Configuration requests: each sends one request to the peer and blocks until
 * the device's result or 3000 ms (114). Payloads are at most 1280 bytes. */
DREVIK_SADP_API int drevik_sadp_set_baseinfo(const char* data, int len, const drevik_sadp_peer_s* peer);
DREVIK_SADP_API int drevik_sadp_set_model(const char* data, int len, const drevik_sadp_peer_s* peer);
DREVIK_SADP_API int drevik_sadp_set_language(const char* data, int len, const drevik_sadp_peer_s* peer);
DREVIK_SADP_API int drevik_sadp_set_video_osd(const char* data, int len, const drevik_sadp_peer_s* peer);
DREVIK_SADP_API int drevik_sadp_set_eth(const char* data, int len, const drevik_sadp_peer_s* peer);
DREVIK_SADP_API int drevik_sadp_set_factory_test_mode(int mode, const drevik_sadp_peer_s* peer);
DREVIK_SADP_API int drevik_sadp_set_bind_device(int value, const drevik_sadp_peer_s* peer);

/* Registers (or replaces) the activator; from then on activation probes are
 * answered. 100, or 103 when not initialised. */
DREVIK_SADP_API int drevik_start_activator(drevik_activator_callback cb);
DREVIK_SADP_API void drevik_stop_activator(void);

/* Sends activation data, encrypted, and blocks for the device's result. The
 * data is at most 1279 bytes (1280 after padding, else 255). */
DREVIK_SADP_API int drevik_activate_device(const uint8_t* data, uint32_t len, const drevik_sadp_peer_s* peer);

#ifdef __cplusplus
}
#endif
#endif
