// The camera command exports: one table row per command, one request path.
#include <cstring>

#include "common/utl_log.h"
#include "tolv_waiter.h"
#include "tolvan_internal.h"
#include "tolvan_sdk.h"

namespace tolvan {

namespace {

const char* const TAG = "TOLVAN";

enum body_kind { BODY_NONE, BODY_REQUIRED, BODY_OPTIONAL };

struct tolv_command_s {
    uint8_t major;
    uint8_t minor;
    body_kind body;
    const char* missing_body;  // error that refuses a missing required body
    int timeout_ms;
};

enum command_id {
    SET_DEVICE_TIME, SET_SYSTEM, SET_AUDIO_ENCODER, SET_VIDEO_ENCODER, SET_VIDEO_COLOR, SET_VIDEO_OSD, SET_QWT,
    SET_LAMP, SET_GB28181, SET_DEFAULT_USER, GET_STORAGE_DISK_INFO, FORMAT_STORAGE_DISK, REBOOT_DEVICE,
    RESET_DEVICE, PTZ_CONTROL, REQUEST_VIDEO_IFRAME, START_TALK, STOP_TALK, START_UPGRADE, START_UPLOAD_UPGRADE_DATA,
    UPLOAD_UPGRADE_DATA, FINISH_UPLOAD_UPGRADE_DATA, START_UPGRADE_PROGRAM, GET_UPGRADE_PROGRAM_PROGRESS,
    FINISH_UPGRADE, START_IMPORT_FILE, START_UPLOAD_FILE_DATA, UPLOAD_FILE_DATA, FINISH_UPLOAD_FILE_DATA,
    FINISH_IMPORT_FILE, CLEAR_CUSTOM_DATA, FACTORY_TEST_SPEAKER, FACTORY_TEST_MIC, FACTORY_TEST_IRCUT,
    FACTORY_TEST_LAMP, FACTORY_TEST_ALARM_IN, FACTORY_TEST_ALARM_OUT, FACTORY_TEST_WIFI_SIGNAL,
    FACTORY_TEST_WIFI_SPEED, FACTORY_TEST_MULTI_SENSOR, FACTORY_TEST_4G_SIGNAL, COMMAND_COUNT
};

const char* const kTime = "time can not be null";
const char* const kParam = "param can not be null";
const char* const kData = "data can not be null";

// Indexed by command_id. Minors that depend on an argument hold their base value.
const tolv_command_s kCommands[COMMAND_COUNT] = {
    {52, 129, BODY_REQUIRED, kTime, 5000},   // SET_DEVICE_TIME
    {52, 128, BODY_REQUIRED, kParam, 5000},  // SET_SYSTEM
    {52, 132, BODY_REQUIRED, kParam, 5000},  // SET_AUDIO_ENCODER
    {52, 133, BODY_REQUIRED, kParam, 5000},  // SET_VIDEO_ENCODER
    {52, 134, BODY_REQUIRED, kParam, 5000},  // SET_VIDEO_COLOR
    {52, 135, BODY_REQUIRED, kParam, 5000},  // SET_VIDEO_OSD
    {52, 146, BODY_REQUIRED, kParam, 5000},  // SET_QWT
    {52, 154, BODY_REQUIRED, kParam, 5000},  // SET_LAMP
    {52, 155, BODY_REQUIRED, kParam, 5000},  // SET_GB28181
    {54, 132, BODY_REQUIRED, kParam, 5000},  // SET_DEFAULT_USER
    {56, 128, BODY_NONE, nullptr, 5000},     // GET_STORAGE_DISK_INFO
    {56, 129, BODY_NONE, nullptr, 5000},     // FORMAT_STORAGE_DISK
    {58, 128, BODY_NONE, nullptr, 5000},     // REBOOT_DEVICE
    {58, 129, BODY_NONE, nullptr, 5000},     // RESET_DEVICE (130 when full)
    {60, 128, BODY_OPTIONAL, nullptr, 5000}, // PTZ_CONTROL (128 + command)
    {64, 0, BODY_NONE, nullptr, 5000},       // REQUEST_VIDEO_IFRAME
    {68, 128, BODY_NONE, nullptr, 5000},     // START_TALK
    {68, 129, BODY_NONE, nullptr, 5000},     // STOP_TALK
    {70, 128, BODY_REQUIRED, kData, 30000},  // START_UPGRADE
    {70, 129, BODY_NONE, nullptr, 30000},    // START_UPLOAD_UPGRADE_DATA
    {70, 130, BODY_REQUIRED, kData, 5000},   // UPLOAD_UPGRADE_DATA
    {70, 131, BODY_NONE, nullptr, 5000},     // FINISH_UPLOAD_UPGRADE_DATA
    {70, 132, BODY_NONE, nullptr, 5000},     // START_UPGRADE_PROGRAM
    {70, 133, BODY_NONE, nullptr, 5000},     // GET_UPGRADE_PROGRAM_PROGRESS
    {70, 134, BODY_NONE, nullptr, 5000},     // FINISH_UPGRADE
    {72, 128, BODY_REQUIRED, kData, 5000},   // START_IMPORT_FILE
    {72, 129, BODY_NONE, nullptr, 5000},     // START_UPLOAD_FILE_DATA
    {72, 130, BODY_REQUIRED, kData, 5000},   // UPLOAD_FILE_DATA
    {72, 131, BODY_NONE, nullptr, 30000},    // FINISH_UPLOAD_FILE_DATA
    {72, 132, BODY_NONE, nullptr, 5000},     // FINISH_IMPORT_FILE
    {74, 0, BODY_NONE, nullptr, 5000},       // CLEAR_CUSTOM_DATA
    {76, 128, BODY_NONE, nullptr, 5000},     // FACTORY_TEST_SPEAKER
    {76, 129, BODY_NONE, nullptr, 5000},     // FACTORY_TEST_MIC
    {76, 130, BODY_NONE, nullptr, 5000},     // FACTORY_TEST_IRCUT (131 on)
    {76, 132, BODY_NONE, nullptr, 5000},     // FACTORY_TEST_LAMP (133 on)
    {76, 134, BODY_NONE, nullptr, 5000},     // FACTORY_TEST_ALARM_IN
    {76, 135, BODY_NONE, nullptr, 5000},     // FACTORY_TEST_ALARM_OUT
    {76, 136, BODY_NONE, nullptr, 10000},    // FACTORY_TEST_WIFI_SIGNAL
    {76, 137, BODY_NONE, nullptr, 5000},     // FACTORY_TEST_WIFI_SPEED
    {76, 138, BODY_NONE, nullptr, 5000},     // FACTORY_TEST_MULTI_SENSOR
    {76, 139, BODY_NONE, nullptr, 5000},     // FACTORY_TEST_4G_SIGNAL
};

// Where a command's reply goes besides its result.
struct reply_sink {
    char* text = nullptr;      // reply text, cut to *text_len - 1 bytes and zero-terminated
    int* text_len = nullptr;
    uint32_t* progress = nullptr;  // the reply's param
};

struct request_args {
    const char* body = nullptr;
    int len = 0;
    uint32_t param = 0;
    uint8_t minor_add = 0;  // added to the table's minor
};

void copyReplyText(const tolv_msg_userdata_s& w, const reply_sink& sink) {
    if (!sink.text || !sink.text_len || *sink.text_len < 1) return;
    size_t cap = static_cast<size_t>(*sink.text_len) - 1;
    size_t n = 0;
    if (w.body) {
        n = w.body_len < cap ? w.body_len : cap;
        n = strnlen(reinterpret_cast<const char*>(w.body), n);
        std::memcpy(sink.text, w.body, n);
    }
    // A reply without a body leaves an empty text, never the caller's old bytes.
    sink.text[n] = '\0';
    *sink.text_len = static_cast<int>(n);
}

int runCommand(command_id id, void* handle, const request_args& args, const reply_sink& sink = {}) {
    const tolv_command_s& cmd = kCommands[id];
    int rc = _check_sdk_init_and_handle(handle);
    if (rc != 100) return rc;
    const char* body = nullptr;
    int len = 0;
    if (cmd.body == BODY_REQUIRED) {
        if (!args.body || args.len < 1) {
            TLOGE(TAG, "%s", cmd.missing_body);
            return 103;
        }
        body = args.body;
        len = args.len;
    } else if (cmd.body == BODY_OPTIONAL && args.body && args.len > 0) {
        body = args.body;
        len = args.len;
    }
    tolv_msg_userdata_s* reply = nullptr;
    rc = _send_req_recv_rsp(handle, cmd.major, static_cast<uint8_t>(cmd.minor + args.minor_add), args.param, body,
                            len, &reply, cmd.timeout_ms);
    if (rc != 100) return rc;
    int result = reply->rsp.result;
    copyReplyText(*reply, sink);
    if (sink.progress) *sink.progress = reply->rsp.param;
    tolv_waiter_free(reply);
    return result;
}

int simple(command_id id, void* handle) { return runCommand(id, handle, {}); }
int withBody(command_id id, void* handle, const char* body, int len) {
    request_args a;
    a.body = body;
    a.len = len;
    return runCommand(id, handle, a);
}
int withText(command_id id, void* handle, char* buf, int* len) { return runCommand(id, handle, {}, {buf, len, nullptr}); }

bool badBuffer(const char* buf, const int* len) { return !buf || !len || *len < 1; }

}  // namespace

}  // namespace tolvan

using namespace tolvan;

extern "C" {

int TOLVAN_SetDeviceTime(TOLVAN_HANDLE h, const char* t, int n) { return withBody(SET_DEVICE_TIME, h, t, n); }
int TOLVAN_SetSystem(TOLVAN_HANDLE h, const char* t, int n) { return withBody(SET_SYSTEM, h, t, n); }
int TOLVAN_SetAudioEncoder(TOLVAN_HANDLE h, const char* t, int n) { return withBody(SET_AUDIO_ENCODER, h, t, n); }
int TOLVAN_SetVideoEncoder(TOLVAN_HANDLE h, const char* t, int n) { return withBody(SET_VIDEO_ENCODER, h, t, n); }
int TOLVAN_SetVideoColor(TOLVAN_HANDLE h, const char* t, int n) { return withBody(SET_VIDEO_COLOR, h, t, n); }
int TOLVAN_SetVideoOSD(TOLVAN_HANDLE h, const char* t, int n) { return withBody(SET_VIDEO_OSD, h, t, n); }
int TOLVAN_SetQWT(TOLVAN_HANDLE h, const char* t, int n) { return withBody(SET_QWT, h, t, n); }
int TOLVAN_SetLamp(TOLVAN_HANDLE h, const char* t, int n) { return withBody(SET_LAMP, h, t, n); }
int TOLVAN_SetGB28181(TOLVAN_HANDLE h, const char* t, int n) { return withBody(SET_GB28181, h, t, n); }
int TOLVAN_SetDefaultUser(TOLVAN_HANDLE h, const char* t, int n) { return withBody(SET_DEFAULT_USER, h, t, n); }

int TOLVAN_GetStorageDiskInfo(TOLVAN_HANDLE h, char* buf, int* len) {
    int rc = _check_sdk_init_and_handle(h);
    if (rc != 100) return rc;
    if (badBuffer(buf, len)) return 103;
    return withText(GET_STORAGE_DISK_INFO, h, buf, len);
}

int TOLVAN_FormatStorageDisk(TOLVAN_HANDLE h) { return simple(FORMAT_STORAGE_DISK, h); }
int TOLVAN_RebootDevice(TOLVAN_HANDLE h) { return simple(REBOOT_DEVICE, h); }

int TOLVAN_ResetDevice(TOLVAN_HANDLE h, int full) {
    request_args a;
    a.minor_add = full ? 1 : 0;
    return runCommand(RESET_DEVICE, h, a);
}

int TOLVAN_PtzControl(TOLVAN_HANDLE h, int command, int parameter, const char* text, int text_len, char* buf,
                      int* len) {
    int rc = _check_sdk_init_and_handle(h);
    if (rc != 100) return rc;
    // The minor is 128 + command in one byte; others would name other commands.
    if (command < 0 || command > 127) {
        TLOGE(TAG, "invalid ptz command %d", command);
        return 103;
    }
    request_args a;
    a.body = text;
    a.len = text_len;
    a.param = static_cast<uint32_t>(parameter);
    a.minor_add = static_cast<uint8_t>(command);
    return runCommand(PTZ_CONTROL, h, a, {buf, len, nullptr});
}

int TOLVAN_RequestVideoIFrame(TOLVAN_HANDLE h, int stream) {
    request_args a;
    a.param = static_cast<uint32_t>(stream);
    return runCommand(REQUEST_VIDEO_IFRAME, h, a);
}

int TOLVAN_StartTalk(TOLVAN_HANDLE h) { return simple(START_TALK, h); }
int TOLVAN_StopTalk(TOLVAN_HANDLE h) { return simple(STOP_TALK, h); }
int TOLVAN_StartUpgrade(TOLVAN_HANDLE h, const char* t, int n) { return withBody(START_UPGRADE, h, t, n); }
int TOLVAN_StartUploadUpgradeData(TOLVAN_HANDLE h) { return simple(START_UPLOAD_UPGRADE_DATA, h); }
int TOLVAN_UploadUpgradeData(TOLVAN_HANDLE h, const char* d, int n) { return withBody(UPLOAD_UPGRADE_DATA, h, d, n); }
int TOLVAN_FinishUploadUpgradeData(TOLVAN_HANDLE h) { return simple(FINISH_UPLOAD_UPGRADE_DATA, h); }
int TOLVAN_StartUpgradeProgram(TOLVAN_HANDLE h) { return simple(START_UPGRADE_PROGRAM, h); }

int TOLVAN_GetUpgradeProgramProgress(TOLVAN_HANDLE h, uint32_t* progress) {
    if (!progress) {
        TLOGE(TAG, "param can not be null");
        return 103;
    }
    *progress = 0;
    return runCommand(GET_UPGRADE_PROGRAM_PROGRESS, h, {}, {nullptr, nullptr, progress});
}

int TOLVAN_FinishUpgrade(TOLVAN_HANDLE h) { return simple(FINISH_UPGRADE, h); }
int TOLVAN_StartImportFile(TOLVAN_HANDLE h, const char* t, int n) { return withBody(START_IMPORT_FILE, h, t, n); }
int TOLVAN_StartUploadFileData(TOLVAN_HANDLE h) { return simple(START_UPLOAD_FILE_DATA, h); }
int TOLVAN_UploadFileData(TOLVAN_HANDLE h, const char* d, int n) { return withBody(UPLOAD_FILE_DATA, h, d, n); }
int TOLVAN_FinishUploadFileData(TOLVAN_HANDLE h) { return simple(FINISH_UPLOAD_FILE_DATA, h); }
int TOLVAN_FinishImportFile(TOLVAN_HANDLE h) { return simple(FINISH_IMPORT_FILE, h); }
int TOLVAN_ClearCustomData(TOLVAN_HANDLE h) { return simple(CLEAR_CUSTOM_DATA, h); }
int TOLVAN_FactoryTestSpeaker(TOLVAN_HANDLE h) { return simple(FACTORY_TEST_SPEAKER, h); }
int TOLVAN_FactoryTestMic(TOLVAN_HANDLE h) { return simple(FACTORY_TEST_MIC, h); }

int TOLVAN_FactoryTestIRCut(TOLVAN_HANDLE h, int on) {
    request_args a;
    a.minor_add = on ? 1 : 0;
    return runCommand(FACTORY_TEST_IRCUT, h, a);
}

int TOLVAN_FactoryTestLamp(TOLVAN_HANDLE h, int on) {
    request_args a;
    a.minor_add = on ? 1 : 0;
    return runCommand(FACTORY_TEST_LAMP, h, a);
}

int TOLVAN_FactoryTestAlarmIn(TOLVAN_HANDLE h) { return simple(FACTORY_TEST_ALARM_IN, h); }
int TOLVAN_FactoryTestAlarmOut(TOLVAN_HANDLE h) { return simple(FACTORY_TEST_ALARM_OUT, h); }

int TOLVAN_FactoryTestWifiSignal(TOLVAN_HANDLE h, char* buf, int* len) {
    if (badBuffer(buf, len)) return 103;
    return withText(FACTORY_TEST_WIFI_SIGNAL, h, buf, len);
}

int TOLVAN_FactoryTestWifiSpeed(TOLVAN_HANDLE h) { return simple(FACTORY_TEST_WIFI_SPEED, h); }
int TOLVAN_FactoryTestMultiSensor(TOLVAN_HANDLE h) { return simple(FACTORY_TEST_MULTI_SENSOR, h); }

int TOLVAN_FactoryTest4GSignal(TOLVAN_HANDLE h, char* buf, int* len) {
    if (badBuffer(buf, len)) return 103;
    return withText(FACTORY_TEST_4G_SIGNAL, h, buf, len);
}

}  // extern "C"
