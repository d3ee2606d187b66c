// Live view, talk, playback and download requests. The library keeps no
// stream state: each function sends its command(s) and returns.
#include "drevik/drevik.h"
#include "drevik/drevik_commands.h"
#include "drevik/drevik_request.h"
#include "drevik/mirv_client.h"
#include "utl_log.h"

namespace {

// The minor version picks the live command set; a session that is not online
// counts as 0 (its request then fails at the send).
uint32_t minor_version(mirv_session_s* session) { return mirv_client_get_connect_version(session) & 0xFFFFu; }

int live_request(mirv_session_s* session, uint8_t channel, uint8_t stream, uint32_t command) {
    return _drevik_send_req_recv_rsp(session, channel, command, stream, 0, nullptr, 0, DREVIK_WAIT, nullptr, nullptr);
}

int vod_request(mirv_session_s* session, uint8_t channel, uint32_t command, uint32_t playback_id,
                const uint8_t* payload, uint32_t len) {
    return _drevik_send_req_recv_rsp(session, channel, command, 0, playback_id, payload, len, DREVIK_WAIT, nullptr,
                                     nullptr);
}

}  // namespace

int drevik_live_start(mirv_session_s* session, uint8_t channel, uint8_t stream) {
    const int check = _check_sdk_init_and_handle(session);
    if (check != MIRV_RET_SUCCESS) return check;
    if (minor_version(session) == 2) return live_request(session, channel, stream, DREVIK_CMD_LIVE_START);
    const int audio = live_request(session, channel, stream, DREVIK_CMD_LIVE_AUDIO_START_OLD);
    if (audio != MIRV_RET_SUCCESS) return audio;
    const int video = live_request(session, channel, stream, DREVIK_CMD_LIVE_VIDEO_START_OLD);
    if (video != MIRV_RET_SUCCESS) live_request(session, channel, stream, DREVIK_CMD_LIVE_AUDIO_STOP_OLD);
    return video;
}

int drevik_live_stop(mirv_session_s* session, uint8_t channel, uint8_t stream) {
    const int check = _check_sdk_init_and_handle(session);
    if (check != MIRV_RET_SUCCESS) return check;
    if (minor_version(session) == 2) return live_request(session, channel, stream, DREVIK_CMD_LIVE_STOP);
    const int video = live_request(session, channel, stream, DREVIK_CMD_LIVE_VIDEO_STOP_OLD);
    const int audio = live_request(session, channel, stream, DREVIK_CMD_LIVE_AUDIO_STOP_OLD);
    return video != MIRV_RET_SUCCESS ? video : audio;
}

int drevik_live_request_iframe(mirv_session_s* session, uint8_t channel, uint8_t stream) {
    const int check = _check_sdk_init_and_handle(session);
    if (check != MIRV_RET_SUCCESS) return check;
    const uint32_t command = minor_version(session) == 1 ? DREVIK_CMD_LIVE_IFRAME_OLD : DREVIK_CMD_LIVE_IFRAME;
    return live_request(session, channel, stream, command);
}

int drevik_talk_start(mirv_session_s* session, uint8_t channel) {
    return drevik_request_plain(session, channel, DREVIK_CMD_TALK_START, DREVIK_WAIT);
}

int drevik_talk_stop(mirv_session_s* session, uint8_t channel) {
    return drevik_request_plain(session, channel, DREVIK_CMD_TALK_STOP, DREVIK_WAIT);
}

int drevik_talk_send_data(mirv_session_s* session, uint8_t channel, const uint8_t* data, uint32_t len) {
    if (data == nullptr) {
        UTL_LOG(UTL_LOG_ERROR, "DREVIK", "data is null");
        return MIRV_RET_NULL_DATA;
    }
    if (len == 0) {
        UTL_LOG(UTL_LOG_ERROR, "DREVIK", "data len is 0");
        return MIRV_RET_BAD_LENGTH;
    }
    return _drevik_send_req_recv_rsp(session, channel, DREVIK_CMD_TALK_DATA, 0, 0, data, len, DREVIK_NO_WAIT,
                                     nullptr, nullptr);
}

int drevik_vod_query(mirv_session_s* session, uint8_t channel, uint32_t playback_id, const uint8_t* payload,
                     uint32_t len) {
    return vod_request(session, channel, DREVIK_CMD_VOD_QUERY, playback_id, payload, len);
}

int drevik_vod_start(mirv_session_s* session, uint8_t channel, uint32_t playback_id, const uint8_t* payload,
                     uint32_t len) {
    return vod_request(session, channel, DREVIK_CMD_VOD_START, playback_id, payload, len);
}

int drevik_vod_stop(mirv_session_s* session, uint8_t channel, uint32_t playback_id) {
    return vod_request(session, channel, DREVIK_CMD_VOD_STOP, playback_id, nullptr, 0);
}

int drevik_vod_pause(mirv_session_s* session, uint8_t channel, uint32_t playback_id) {
    return vod_request(session, channel, DREVIK_CMD_VOD_PAUSE, playback_id, nullptr, 0);
}

int drevik_vod_resume(mirv_session_s* session, uint8_t channel, uint32_t playback_id) {
    return vod_request(session, channel, DREVIK_CMD_VOD_RESUME, playback_id, nullptr, 0);
}

int drevik_vod_seek(mirv_session_s* session, uint8_t channel, uint32_t playback_id, const uint8_t* payload,
                    uint32_t len) {
    return vod_request(session, channel, DREVIK_CMD_VOD_SEEK, playback_id, payload, len);
}

int drevik_vod_download_start(mirv_session_s* session, uint8_t channel, uint32_t playback_id,
                              const uint8_t* payload, uint32_t len) {
    return vod_request(session, channel, DREVIK_CMD_VOD_DOWNLOAD_START, playback_id, payload, len);
}

int drevik_vod_download_stop(mirv_session_s* session, uint8_t channel, uint32_t playback_id) {
    return vod_request(session, channel, DREVIK_CMD_VOD_DOWNLOAD_STOP, playback_id, nullptr, 0);
}

int drevik_vod_set_speed(mirv_session_s* session, uint8_t channel, uint32_t playback_id, const uint8_t* payload,
                         uint32_t len) {
    return vod_request(session, channel, DREVIK_CMD_VOD_SET_SPEED, playback_id, payload, len);
}

int drevik_download_start(mirv_session_s* session, uint8_t channel, const uint8_t* payload, uint32_t len) {
    return vod_request(session, channel, DREVIK_CMD_DOWNLOAD_START, 0, payload, len);
}

int drevik_download_stop(mirv_session_s* session, uint8_t channel) {
    return drevik_request_plain(session, channel, DREVIK_CMD_DOWNLOAD_STOP, DREVIK_WAIT);
}
