#pragma once
// Process-wide state of the library interface: the initialised flag and the
// callbacks registered by TOLVAN_Init and TOLVAN_StartLanService.
#include <atomic>

#include "tolvan_sdk.h"

namespace tolvan {

struct tolvan_sdk_s {
    std::atomic<bool> inited{false};
    char name[64] = {};
    TOLVAN_CONNECT_CALLBACK on_connect = nullptr;
    TOLVAN_LIVE_VIDEO_CALLBACK on_video = nullptr;
    TOLVAN_LIVE_AUDIO_CALLBACK on_audio = nullptr;
    TOLVAN_LIVE_ENCODE_CALLBACK on_encode = nullptr;
    TOLVAN_EVENT_CALLBACK on_event = nullptr;
    TOLVAN_DISK_FORMAT_CALLBACK on_disk_format = nullptr;
    TOLVAN_NOTIFY_CALLBACK on_notify = nullptr;
    TOLVAN_LAN_SEARCH_CALLBACK on_lan_search = nullptr;
};

tolvan_sdk_s& tolvan_sdk();

}  // namespace tolvan
