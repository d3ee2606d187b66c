#ifndef TOLVAN_SDK_H
#define TOLVAN_SDK_H
/*
 * Tolvan camera protocol client: TCP connections with a digest login and
 * 40-byte message headers, live media through callbacks, the camera command
 * set, and LAN search and configuration.
 *
 * Every call that returns an int returns 100 on success, one of the
 * TOLVAN_ERR_* codes below, or the camera's own result code. Callbacks run on
 * the library's threads; they must return quickly and must not issue a
 * request that waits for a reply. Pointers handed to a callback are valid
 * only during that call.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TOLVAN_API __attribute__((visibility("default")))

enum {
    TOLVAN_OK = 100,
    TOLVAN_ERR_NOT_INIT = 101,       /* library not initialised or TCP client not started */
    TOLVAN_ERR_ALREADY_INIT = 102,   /* already initialised */
    TOLVAN_ERR_INVALID = 103,        /* invalid argument, handle or message; connection not logged in */
    TOLVAN_ERR_LAN_NOT_RUN = 104,    /* LAN service not running */
    TOLVAN_ERR_LAN_RUNNING = 105,    /* LAN service already running */
    TOLVAN_ERR_LAN_START = 106,      /* none of the asked LAN transports could start */
    TOLVAN_ERR_NO_CHANNEL = 107,     /* a LAN message could be sent on no channel */
    TOLVAN_ERR_NO_RESPONSE = 108,    /* no reply within the time-out */
    TOLVAN_ERR_BUFFER_FULL = 109,    /* the connection's send buffer is full */
    TOLVAN_ERR_NO_MEMORY = 110,      /* out of memory, or a thread could not start */
    TOLVAN_ERR_LAN_BUSY = 112,       /* the UDP LAN service's lock could not be taken */
    TOLVAN_ERR_NOT_ACTIVE = 121      /* the handle is not an active connection */
};

/* Connection states handed to the connect callback. */
enum {
    TOLVAN_STATE_CONNECTING = 0,
    TOLVAN_STATE_CONNECTED = 1,
    TOLVAN_STATE_NO_CHANNEL = 2,
    TOLVAN_STATE_MAX_CONNECTIONS = 3,
    TOLVAN_STATE_AUTH_FAILED = 4,
    TOLVAN_STATE_CONNECT_FAILED = 5,
    TOLVAN_STATE_CLOSED = 6,
    TOLVAN_STATE_PEER_CLOSED = 7,
    TOLVAN_STATE_LOST = 8,
    TOLVAN_STATE_RESOURCES = 9,
    TOLVAN_STATE_UPGRADING = 10
};

/* Kind of a LAN transport; also the bits of the LAN ability mask. */
typedef enum {
    TOLV_LAN_SRV_BROADCAST = 1,
    TOLV_LAN_SRV_MULTICAST = 2,
    TOLV_LAN_SRV_RAW = 4
} tolv_lan_srv_e;

/* The 40-byte little-endian message header; the body follows it. */
typedef struct tolv_msg_head_s {
    uint16_t flag; /* 0xFFE8 */
    uint8_t version;
    uint8_t reserved0;
    uint8_t reserved1[12];
    uint8_t minor;
    uint8_t major;
    uint16_t result;
    uint32_t param;
    uint64_t cookie;
    uint32_t reserved2;
    uint32_t length; /* body length */
} tolv_msg_head_s;

#define TOLV_MSG_FLAG 0xFFE8u
#define TOLV_MSG_HEAD_SIZE 40

/* One LAN peer: filled for every received LAN message, passed back to name
 * the destination of a send. */
typedef struct tolv_lan_peer_s {
    uint32_t kind;      /* tolv_lan_srv_e */
    uint32_t reserved0;
    uint64_t channel;   /* socket or capture on which the message came in;
                           for a send all ones = every UDP socket, 0 = every capture */
    uint8_t addr[4];    /* UDP: sender IPv4 (network order); raw: MAC bytes 0-3 */
    uint8_t port[2];    /* UDP: sender port (network order); raw: MAC bytes 4-5 */
    uint8_t reserved1[10];
} tolv_lan_peer_s;

/* One live video frame. */
typedef struct tolv_video_frame_s {
    const uint8_t* data;
    uint32_t len;
    uint32_t codec;
    uint32_t width;
    uint32_t height;
    uint32_t param1;
    uint32_t param2;
    uint32_t frame_type;
    uint32_t extra;
    uint64_t timestamp;
} tolv_video_frame_s;

/* One live audio frame. */
typedef struct tolv_audio_frame_s {
    const uint8_t* data;
    uint32_t len;
    uint32_t codec;
    uint32_t sample_rate;
    uint32_t sample_width;
    uint32_t extra;
    uint64_t timestamp;
} tolv_audio_frame_s;

typedef void* TOLVAN_HANDLE;

typedef void (*TOLVAN_CONNECT_CALLBACK)(TOLVAN_HANDLE handle, int state, void* user);
typedef void (*TOLVAN_LIVE_VIDEO_CALLBACK)(TOLVAN_HANDLE handle, tolv_video_frame_s* frame, void* user);
typedef void (*TOLVAN_LIVE_AUDIO_CALLBACK)(TOLVAN_HANDLE handle, tolv_audio_frame_s* frame, void* user);
typedef void (*TOLVAN_LIVE_ENCODE_CALLBACK)(TOLVAN_HANDLE handle, char* data, int len, void* user);
typedef void (*TOLVAN_EVENT_CALLBACK)(TOLVAN_HANDLE handle, char* data, int len, void* user);
typedef void (*TOLVAN_DISK_FORMAT_CALLBACK)(TOLVAN_HANDLE handle, int value, void* user);
typedef void (*TOLVAN_NOTIFY_CALLBACK)(TOLVAN_HANDLE handle, int value, void* user);
typedef void (*TOLVAN_LAN_SEARCH_CALLBACK)(tolv_lan_srv_e kind, char* data, int len, void* peer, int peer_size);

/* ---- library ---- */

/* Starts the library; the camera port is read from the setting tolvan_port.
 * The connect callback is required; missing others drop their messages. */
TOLVAN_API int TOLVAN_Init(const char* name, int pool_size, int auto_reconnect, int reconnect_interval_s,
                           TOLVAN_CONNECT_CALLBACK on_connect, TOLVAN_LIVE_VIDEO_CALLBACK on_video,
                           TOLVAN_LIVE_AUDIO_CALLBACK on_audio, TOLVAN_LIVE_ENCODE_CALLBACK on_encode,
                           TOLVAN_EVENT_CALLBACK on_event, TOLVAN_DISK_FORMAT_CALLBACK on_disk_format,
                           TOLVAN_NOTIFY_CALLBACK on_notify);
/* Stops the LAN service and the TCP client; connections still open are ended
 * (state 6) and their threads waited for. */
TOLVAN_API void TOLVAN_Release(void);
/* Auto-reconnect for all connections; an interval not above 0 means 30 s. */
TOLVAN_API int TOLVAN_SetAutoReconnect(int enable, int interval_s);

/* ---- connections ---- */

/* Opens one connection (channel 0 or 1: stream, 2: commands). Buffer sizes
 * not above 0 mean 1 MiB; the port argument is not used. Returns at once; the
 * login result arrives through the connect callback. */
TOLVAN_API int TOLVAN_Connect(int send_buf_size, int recv_buf_size, const char* ip, int port, int channel,
                              const char* user_name, const char* password, const char* user_data, int user_data_len,
                              void* user_ctx, int connect_timeout_ms, TOLVAN_HANDLE* out_handle);
/* Ends the connection; the connect callback reports state 6 once. */
TOLVAN_API void TOLVAN_Disconnect(TOLVAN_HANDLE handle);
/* New credentials; a connection that is not logged in retries at once. */
TOLVAN_API int TOLVAN_ResetConnectParam(TOLVAN_HANDLE handle, const char* user, const char* password);
TOLVAN_API void TOLVAN_SetMediaDataTimeout(TOLVAN_HANDLE handle, int timeout_ms);
TOLVAN_API int TOLVAN_EnableMediaTransmit(TOLVAN_HANDLE handle, int video, int audio);
TOLVAN_API void TOLVAN_ResetSendBuffer(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_SendMsg(TOLVAN_HANDLE handle, const char* data, int len);
TOLVAN_API int TOLVAN_SendTalkData(TOLVAN_HANDLE handle, const char* data, int len);

/* ---- commands (block until the reply or the time-out) ---- */

TOLVAN_API int TOLVAN_SetDeviceTime(TOLVAN_HANDLE handle, const char* text, int len);
TOLVAN_API int TOLVAN_SetSystem(TOLVAN_HANDLE handle, const char* text, int len);
TOLVAN_API int TOLVAN_SetAudioEncoder(TOLVAN_HANDLE handle, const char* text, int len);
TOLVAN_API int TOLVAN_SetVideoEncoder(TOLVAN_HANDLE handle, const char* text, int len);
TOLVAN_API int TOLVAN_SetVideoColor(TOLVAN_HANDLE handle, const char* text, int len);
TOLVAN_API int TOLVAN_SetVideoOSD(TOLVAN_HANDLE handle, const char* text, int len);
TOLVAN_API int TOLVAN_SetQWT(TOLVAN_HANDLE handle, const char* text, int len);
TOLVAN_API int TOLVAN_SetLamp(TOLVAN_HANDLE handle, const char* text, int len);
/* The Tolvan link is not encrypted: the password in this text travels in clear. */
TOLVAN_API int TOLVAN_SetGB28181(TOLVAN_HANDLE handle, const char* text, int len);
/* The Tolvan link is not encrypted: the password in this text travels in clear. */
TOLVAN_API int TOLVAN_SetDefaultUser(TOLVAN_HANDLE handle, const char* text, int len);
/* Copies the reply text into buf (cut to *len - 1 bytes, zero-terminated) and
 * sets *len to the bytes copied. */
TOLVAN_API int TOLVAN_GetStorageDiskInfo(TOLVAN_HANDLE handle, char* buf, int* len);
TOLVAN_API int TOLVAN_FormatStorageDisk(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_RebootDevice(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_ResetDevice(TOLVAN_HANDLE handle, int full);
/* command 0..127 becomes minor 128 + command; text and buf are optional. */
TOLVAN_API int TOLVAN_PtzControl(TOLVAN_HANDLE handle, int command, int parameter, const char* text, int text_len,
                                 char* buf, int* len);
TOLVAN_API int TOLVAN_RequestVideoIFrame(TOLVAN_HANDLE handle, int stream);
TOLVAN_API int TOLVAN_StartTalk(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_StopTalk(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_StartUpgrade(TOLVAN_HANDLE handle, const char* text, int len);
TOLVAN_API int TOLVAN_StartUploadUpgradeData(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_UploadUpgradeData(TOLVAN_HANDLE handle, const char* data, int len);
TOLVAN_API int TOLVAN_FinishUploadUpgradeData(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_StartUpgradeProgram(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_GetUpgradeProgramProgress(TOLVAN_HANDLE handle, uint32_t* progress);
TOLVAN_API int TOLVAN_FinishUpgrade(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_StartImportFile(TOLVAN_HANDLE handle, const char* text, int len);
TOLVAN_API int TOLVAN_StartUploadFileData(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_UploadFileData(TOLVAN_HANDLE handle, const char* data, int len);
TOLVAN_API int TOLVAN_FinishUploadFileData(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_FinishImportFile(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_ClearCustomData(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_FactoryTestSpeaker(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_FactoryTestMic(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_FactoryTestIRCut(TOLVAN_HANDLE handle, int on);
TOLVAN_API int TOLVAN_FactoryTestLamp(TOLVAN_HANDLE handle, int on);
TOLVAN_API int TOLVAN_FactoryTestAlarmIn(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_FactoryTestAlarmOut(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_FactoryTestWifiSignal(TOLVAN_HANDLE handle, char* buf, int* len);
TOLVAN_API int TOLVAN_FactoryTestWifiSpeed(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_FactoryTestMultiSensor(TOLVAN_HANDLE handle);
TOLVAN_API int TOLVAN_FactoryTest4GSignal(TOLVAN_HANDLE handle, char* buf, int* len);

/* ---- LAN search and configuration (needs no TOLVAN_Init) ---- */

/* Starts the asked transports (bits of tolv_lan_srv_e) on every adapter and
 * follows the machine's adapters; answers arrive through the callback. */
TOLVAN_API int TOLVAN_StartLanService(uint32_t mask, TOLVAN_LAN_SEARCH_CALLBACK cb);
TOLVAN_API void TOLVAN_StopLanService(void);
/* Sends a whole message (header and body) to a peer record; raw messages
 * shorter than 46 bytes are padded and their header's length raised. */
TOLVAN_API int TOLVAN_SendLanMsg(void* peer, char* msg, int len);
TOLVAN_API int TOLVAN_LanSearchOnce(void);
TOLVAN_API int TOLVAN_LanSetNet(const char* text, int len, void* peer);
TOLVAN_API int TOLVAN_LanSetVideoOSD(const char* text, int len, void* peer);
TOLVAN_API int TOLVAN_LanSetSystem(const char* text, int len, void* peer);
TOLVAN_API int TOLVAN_LanSetFactoryTestMode(uint32_t mode, void* peer);

#ifdef __cplusplus
}
#endif
#endif
