#include "core_runtime/lanlibraryhub.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <tolvan_sdk.h>

#include "core_lan/wyvlannetsdkimpl.h"

namespace {

using Users = std::vector<WyvLanNetSdkImpl*>;

// What the libraries' entry points route by. No lock is held during a
// callback: a front end in use by one is counted busy, and taking a front
// end out waits until none is inside it any more. `starts` orders the
// libraries' own starts and stops, which are never made under `mutex`: a
// stop waits for the library's threads, which may be in a callback.
struct Routes {
    std::mutex starts;
    std::mutex mutex;
    std::condition_variable idle;
    Users drevik;
    Users tolvan;
    std::unordered_map<WyvLanNetSdkImpl*, int> busy;
};

// Never destroyed: see LanLibraryHub::process.
Routes* const processRoutes = new Routes;
LanLibraryHub* const processHub = new LanLibraryHub;

Routes& routes() { return *processRoutes; }

// A front end counted busy for one call; the caller holds the mutex while
// it is made.
class Held {
public:
    explicit Held(WyvLanNetSdkImpl* sdk) : sdk_(sdk) {
        if (sdk_) ++routes().busy[sdk_];
    }
    ~Held() {
        if (!sdk_) return;
        Routes& r = routes();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (--r.busy[sdk_] == 0) r.idle.notify_all();
    }
    Held(Held&& other) noexcept : sdk_(other.sdk_) { other.sdk_ = nullptr; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;

    WyvLanNetSdkImpl* get() const { return sdk_; }

private:
    WyvLanNetSdkImpl* sdk_;
};

// The front end whose registry holds the device; when none does, the first
// initialised one, which says so. The caller holds the mutex.
WyvLanNetSdkImpl* ownerOf(const Users& users, void* userdata) {
    for (WyvLanNetSdkImpl* user : users)
        if (user->findDevice(reinterpret_cast<quintptr>(userdata))) return user;
    for (WyvLanNetSdkImpl* user : users)
        if (user->isInited()) return user;
    return nullptr;
}

template <class Call>
void route(Users Routes::*users, void* userdata, Call call) {
    Routes& r = routes();
    std::unique_lock<std::mutex> lock(r.mutex);
    Held held(ownerOf(r.*users, userdata));
    lock.unlock();
    if (held.get()) call(*held.get());
}

template <class Call>
void routeDrevik(void* userdata, Call call) {
    route(&Routes::drevik, userdata, call);
}

template <class Call>
void routeTolvan(void* userdata, Call call) {
    route(&Routes::tolvan, userdata, call);
}

template <class Call>
void toEvery(const Users& users, Call call) {
    std::vector<Held> held;
    {
        std::lock_guard<std::mutex> lock(routes().mutex);
        for (WyvLanNetSdkImpl* user : users) held.emplace_back(user);
    }
    for (const Held& each : held) call(*each.get());
}

// ---- libdrevik entry points ----

void drevikConnectStatus(mirv_session_s* session, int status, void* userdata) {
    routeDrevik(userdata,
                [&](WyvLanNetSdkImpl& sdk) { sdk.drevik_connect_status_callback(session, status, userdata); });
}

void drevikLiveData(mirv_session_s* session, uint8_t channel, uint8_t stream, mirv_frame_s* frame, void* userdata) {
    routeDrevik(userdata, [&](WyvLanNetSdkImpl& sdk) {
        sdk.drevik_live_data_callback(session, channel, stream, frame, userdata);
    });
}

void drevikAlarm(mirv_session_s* session, uint8_t channel, uint8_t* payload, uint32_t len, void* userdata) {
    routeDrevik(userdata,
                [&](WyvLanNetSdkImpl& sdk) { sdk.drevik_alarm_callback(session, channel, payload, len, userdata); });
}

void drevikVodQuery(mirv_session_s* session, uint8_t channel, uint32_t playbackId, uint8_t* reply, uint32_t len,
                    void* userdata) {
    routeDrevik(userdata, [&](WyvLanNetSdkImpl& sdk) {
        sdk.drevik_vod_query_callback(session, channel, playbackId, reply, len, userdata);
    });
}

void drevikVodData(mirv_session_s* session, uint8_t channel, uint32_t playbackId, mirv_frame_s* frame,
                   void* userdata) {
    routeDrevik(userdata, [&](WyvLanNetSdkImpl& sdk) {
        sdk.drevik_vod_data_callback(session, channel, playbackId, frame, userdata);
    });
}

void drevikDiskFormat(mirv_session_s* session, int value, void* userdata) {
    routeDrevik(userdata, [&](WyvLanNetSdkImpl& sdk) { sdk.drevik_disk_format_callback(session, value, userdata); });
}

void drevikEvent(mirv_session_s* session, int value, void* userdata) {
    routeDrevik(userdata, [&](WyvLanNetSdkImpl& sdk) { sdk.drevik_event_callback(session, value, userdata); });
}

void libraryLine(uint8_t level, const char* line) {
    Routes& r = routes();
    std::unique_lock<std::mutex> lock(r.mutex);
    WyvLanNetSdkImpl* target = nullptr;
    for (WyvLanNetSdkImpl* user : r.drevik) {
        if (user->isInited()) {
            target = user;
            break;
        }
    }
    Held held(target);
    lock.unlock();
    if (held.get()) {
        held.get()->mirv_log_callback(level, line);
        return;
    }
    // No initialised front end uses the library: its lines keep the
    // default forwarding, filtered the same way.
    if (level <= 2 && line) WyvLanNetSdkImpl::forwardLibraryLine(level, WyvLanNetSdkImpl::libraryText(line));
}

void searchAnswer(const drevik_sadp_peer_s* peer, uint8_t* payload, uint32_t len, drevik_sadp_peer_s* peerCopy) {
    toEvery(routes().drevik,
            [&](WyvLanNetSdkImpl& sdk) { sdk.drevik_sadp_msg_callback(peer, payload, len, peerCopy); });
}

// ---- libtolvan entry points ----

void tolvanConnect(TOLVAN_HANDLE handle, int state, void* user) {
    routeTolvan(user, [&](WyvLanNetSdkImpl& sdk) { sdk.TOLVAN_CONNECT_CALLBACK(handle, state, user); });
}

void tolvanVideo(TOLVAN_HANDLE handle, tolv_video_frame_s* frame, void* user) {
    routeTolvan(user, [&](WyvLanNetSdkImpl& sdk) { sdk.TOLVAN_LIVE_VIDEO_CALLBACK(handle, frame, user); });
}

void tolvanAudio(TOLVAN_HANDLE handle, tolv_audio_frame_s* frame, void* user) {
    routeTolvan(user, [&](WyvLanNetSdkImpl& sdk) { sdk.TOLVAN_LIVE_AUDIO_CALLBACK(handle, frame, user); });
}

void tolvanEncode(TOLVAN_HANDLE handle, char* data, int length, void* user) {
    routeTolvan(user, [&](WyvLanNetSdkImpl& sdk) { sdk.TOLVAN_LIVE_ENCODE_CALLBACK(handle, data, length, user); });
}

void tolvanEvent(TOLVAN_HANDLE handle, char* data, int length, void* user) {
    routeTolvan(user, [&](WyvLanNetSdkImpl& sdk) { sdk.TOLVAN_EVENT_CALLBACK(handle, data, length, user); });
}

void tolvanDiskFormat(TOLVAN_HANDLE handle, int value, void* user) {
    routeTolvan(user, [&](WyvLanNetSdkImpl& sdk) { sdk.TOLVAN_DISK_FORMAT_CALLBACK(handle, value, user); });
}

void tolvanNotify(TOLVAN_HANDLE handle, int value, void* user) {
    routeTolvan(user, [&](WyvLanNetSdkImpl& sdk) { sdk.TOLVAN_NOTIFY_CALLBACK(handle, value, user); });
}

void tolvanLanSearch(tolv_lan_srv_e kind, char* data, int len, void* peer, int peerSize) {
    toEvery(routes().tolvan,
            [&](WyvLanNetSdkImpl& sdk) { sdk.TOLVAN_LAN_SEARCH_CALLBACK(kind, data, len, peer, peerSize); });
}

// Adds `user`; true when it is the first.
bool join(Users& users, WyvLanNetSdkImpl& user) {
    std::lock_guard<std::mutex> lock(routes().mutex);
    const bool first = users.empty();
    if (std::find(users.begin(), users.end(), &user) == users.end()) users.push_back(&user);
    return first;
}

// Takes `user` out and waits until no callback is inside it; true when it
// was there and was the last.
bool leave(Users& users, WyvLanNetSdkImpl& user) {
    Routes& r = routes();
    std::unique_lock<std::mutex> lock(r.mutex);
    const auto found = std::find(users.begin(), users.end(), &user);
    if (found == users.end()) return false;
    users.erase(found);
    r.idle.wait(lock, [&] { return r.busy[&user] == 0; });
    return users.empty();
}

bool hasUsers(const Users& users) {
    std::lock_guard<std::mutex> lock(routes().mutex);
    return !users.empty();
}

}  // namespace

LanLibraryHub& LanLibraryHub::process() { return *processHub; }

drevik_init_param_s LanLibraryHub::drevikInitParam() {
    drevik_init_param_s param;
    std::memset(&param, 0, sizeof param);
    param.role = 5;
    param.conn_max_num = 0;
    param.max_mem_size = 0;
    param.reserved = 0;
    param.connect_status_cb = drevikConnectStatus;
    param.live_data_cb = drevikLiveData;
    param.vod_query_cb = drevikVodQuery;
    param.vod_data_cb = drevikVodData;
    param.download_data_cb = nullptr;
    param.alarm_cb = drevikAlarm;
    param.disk_format_cb = drevikDiskFormat;
    param.event_cb = drevikEvent;
    param.log_cb = libraryLine;
    return param;
}

int LanLibraryHub::acquireDrevik(WyvLanNetSdkImpl& user) {
    Routes& r = routes();
    std::lock_guard<std::mutex> start(r.starts);
    if (!hasUsers(r.drevik)) {
        const drevik_init_param_s param = drevikInitParam();
        const int rc = drevik_init(&param);
        if (rc != MIRV_RET_SUCCESS) return rc;
    }
    join(r.drevik, user);
    return MIRV_RET_SUCCESS;
}

void LanLibraryHub::releaseDrevik(WyvLanNetSdkImpl& user) {
    Routes& r = routes();
    std::lock_guard<std::mutex> start(r.starts);
    if (leave(r.drevik, user)) drevik_release();
}

int LanLibraryHub::acquireTolvan(WyvLanNetSdkImpl& user, const char* name, int maxConnections, int autoReconnect,
                                 int reconnectIntervalSeconds) {
    Routes& r = routes();
    std::lock_guard<std::mutex> start(r.starts);
    if (!hasUsers(r.tolvan)) {
        // The client's name, pool size and reconnect settings and the seven
        // entry points, in the library's order.
        const int rc = TOLVAN_Init(name, maxConnections, autoReconnect, reconnectIntervalSeconds, tolvanConnect,
                                   tolvanVideo, tolvanAudio, tolvanEncode, tolvanEvent, tolvanDiskFormat, tolvanNotify);
        if (rc != TOLVAN_OK) return rc;
    }
    join(r.tolvan, user);
    return TOLVAN_OK;
}

void LanLibraryHub::releaseTolvan(WyvLanNetSdkImpl& user) {
    Routes& r = routes();
    std::lock_guard<std::mutex> start(r.starts);
    if (leave(r.tolvan, user)) TOLVAN_Release();
}

int LanLibraryHub::startTolvanLanService(uint32_t kinds) { return TOLVAN_StartLanService(kinds, tolvanLanSearch); }

drevik_sadp_msg_callback LanLibraryHub::searchEntry() const { return searchAnswer; }

mirv_log_callback LanLibraryHub::logEntry() const { return libraryLine; }
